#pragma once
// One node of the task list: its record and its children. The tree that holds it owns it.
#include "tasks/TMyRec.h"

#include <memory>
#include <vector>

namespace clivora {

struct TTaskNode {
    TMyRec Rec;
    TTaskNode* Parent = nullptr; // nullptr for root nodes
    std::vector<std::unique_ptr<TTaskNode>> Children;
};

} // namespace clivora
