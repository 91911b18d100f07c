/*
 * Names element types for messages, maps each array variant to the element type it holds, and
 * renders array shapes as text. The header's variant order decides which element type each variant
 * index stands for.
 */
#include "hecras/typed_array.h"

namespace vantrel {

std::string_view element_type_name(ElementType type)
{
    switch (type) {
    case ElementType::Float32: return "float32";
    case ElementType::Float64: return "float64";
    case ElementType::Int8: return "int8";
    case ElementType::UInt8: return "uint8";
    case ElementType::Int16: return "int16";
    case ElementType::UInt16: return "uint16";
    case ElementType::Int32: return "int32";
    case ElementType::UInt32: return "uint32";
    case ElementType::Int64: return "int64";
    case ElementType::UInt64: return "uint64";
    case ElementType::Text: return "text";
    case ElementType::Compound: return "compound";
    case ElementType::Other: break;
    }
    return "other";
}

ElementType element_type_of(const AnyArray& array)
{
    // The index follows the AnyArray order float, double, int32, int64. An alternative added to
    // the variant without a matching case here would fall into default and read as Int64.
    switch (array.index()) {
    case 0: return ElementType::Float32;
    case 1: return ElementType::Float64;
    case 2: return ElementType::Int32;
    default: return ElementType::Int64;
    }
}

const std::vector<std::size_t>& shape_of(const AnyArray& array)
{
    // Every alternative has a shape member, so the visitor returns a reference into the variant
    // itself. It stays valid only while the array lives and is not reassigned.
    return std::visit([](const auto& a) -> const std::vector<std::size_t>& { return a.shape; }, array);
}

std::string shape_text(const std::vector<std::size_t>& shape)
{
    if (shape.empty()) return "scalar";
    std::string text;
    for (std::size_t i = 0; i < shape.size(); ++i) {
        // The separator goes before every dimension but the first: {13, 2824} gives "13 x 2824".
        if (i) text += " x ";
        text += std::to_string(shape[i]);
    }
    return text;
}

}  // namespace vantrel
