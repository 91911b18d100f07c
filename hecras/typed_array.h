#pragma once
// Whole datasets in memory, in the element type the file stores them in:
// a float32 array stays float32, so a plan's arrays take no more memory
// than on disk.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vantrel {

enum class ElementType {
    Float32, Float64,
    Int8, UInt8, Int16, UInt16, Int32, UInt32, Int64, UInt64,
    Text, Compound, Other,
};

std::string_view element_type_name(ElementType type);

// Row-major data with its shape; a 1-D array has one column per row, a
// scalar an empty shape and one element.
template <class T>
struct TypedArray {
    std::vector<std::size_t> shape;
    std::vector<T> data;

    std::size_t rows() const { return shape.empty() ? 1 : shape[0]; }
    std::size_t cols() const
    {
        std::size_t n = 1;
        for (std::size_t i = 1; i < shape.size(); ++i) n *= shape[i];
        return n;
    }
    const T& at(std::size_t row, std::size_t col) const { return data[row * cols() + col]; }
};

// The element types a read yields. Narrower integers are widened to int32
// and uint32 to int64, which holds them exactly.
using AnyArray = std::variant<TypedArray<float>, TypedArray<double>, TypedArray<std::int32_t>,
                              TypedArray<std::int64_t>>;

ElementType element_type_of(const AnyArray& array);
const std::vector<std::size_t>& shape_of(const AnyArray& array);

// What a dataset holds, learnt from its header alone.
struct DatasetInfo {
    ElementType type = ElementType::Other;
    std::vector<std::size_t> shape;
};

// "13 x 2824"; "scalar" for an empty shape.
std::string shape_text(const std::vector<std::size_t>& shape);

}  // namespace vantrel
