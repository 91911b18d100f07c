#pragma once
// Which opening of a plan file a value came from, without the file itself.
#include <memory>

namespace vantrel {

class PlanFile;

// Names one opening of a plan file without keeping it open: only that
// opening and its copies match it, not a later opening of the same path.
class PlanFileOpening {
public:
    PlanFileOpening() = default;

private:
    friend class PlanFile;
    std::weak_ptr<const void> opened_;
};

}  // namespace vantrel
