#include "plivorant/step/detail/assembly_limits.hpp"

#include <cstddef>
#include <vector>

#include <StepBasic_ProductDefinition.hxx>
#include <StepRepr_NextAssemblyUsageOccurrence.hxx>
#include <StepRepr_Representation.hxx>
#include <StepRepr_RepresentationRelationshipWithTransformation.hxx>

#include "plivorant/core/error.hpp"

namespace plivorant::step {

namespace {

// One product definition on the walk's path, with the next of its usages to visit.
struct Visit {
  int definition = 0;
  std::uint64_t depth = 0;
  std::size_t next_usage = 0;
};

// A loop of usages, which the standard forbids: the transfer follows it until the stack overflows,
// also where the loop runs through a part that no other usage leaves.
bool has_usage_loop(const std::vector<std::vector<int>>& usages) {
  enum class Mark : unsigned char { UNSEEN, ON_PATH, DONE };
  std::vector<Mark> marks(usages.size(), Mark::UNSEEN);
  std::vector<Visit> path;
  for (std::size_t start = 1; start < usages.size(); ++start) {
    if (marks[start] != Mark::UNSEEN) {
      continue;
    }
    marks[start] = Mark::ON_PATH;
    path.push_back({static_cast<int>(start), 0, 0});
    while (!path.empty()) {
      Visit& visit = path.back();
      const std::vector<int>& children = usages[static_cast<std::size_t>(visit.definition)];
      if (visit.next_usage == children.size()) {
        marks[static_cast<std::size_t>(visit.definition)] = Mark::DONE;
        path.pop_back();
        continue;
      }
      const auto child = static_cast<std::size_t>(children[visit.next_usage++]);
      if (marks[child] == Mark::ON_PATH) {
        return true;
      }
      if (marks[child] == Mark::UNSEEN) {
        marks[child] = Mark::ON_PATH;
        path.push_back({static_cast<int>(child), 0, 0});
      }
    }
  }
  return false;
}

}  // namespace

void check_assembly_limits(const Handle(Interface_InterfaceModel) & model) {
  const auto count = static_cast<std::size_t>(model->NbEntities()) + 1;
  std::vector<std::vector<int>> usages(count);
  std::vector<bool> used_as_component(count, false);
  for (int rank = 1; rank <= model->NbEntities(); ++rank) {
    // A representation placed inside itself is placed again while it is placed.
    const auto placement =
        Handle(StepRepr_RepresentationRelationshipWithTransformation)::DownCast(model->Value(rank));
    if (!placement.IsNull() && !placement->Rep1().IsNull() && placement->Rep1() == placement->Rep2()) {
      core::throw_unsupported_topology(kRecursion);
    }
    const auto usage = Handle(StepRepr_NextAssemblyUsageOccurrence)::DownCast(model->Value(rank));
    if (usage.IsNull()) {
      continue;
    }
    const int parent = model->Number(usage->RelatingProductDefinition());
    const int child = model->Number(usage->RelatedProductDefinition());
    if (parent > 0 && child > 0) {
      usages[static_cast<std::size_t>(parent)].push_back(child);
      used_as_component[static_cast<std::size_t>(child)] = true;
    }
  }
  if (has_usage_loop(usages)) {
    core::throw_unsupported_topology(kRecursion);
  }

  std::uint64_t nodes = 0;
  std::vector<Visit> path;
  const auto enter = [&](int definition, std::uint64_t depth) {
    // The depth test comes first, as in the traversal.
    if (depth >= kMaxAssemblyDepth) {
      core::throw_unsupported_topology(kDepthExceeded);
    }
    if (++nodes > kMaxAssemblyNodes) {
      core::throw_unsupported_topology(kNodesExceeded);
    }
    path.push_back({definition, depth, 0});
  };
  // A definition placed by none is a root; one without usages of its own is a part, which makes one
  // node whatever the limits, and is left to the traversal.
  for (int root = 1; root <= model->NbEntities(); ++root) {
    if (usages[static_cast<std::size_t>(root)].empty() || used_as_component[static_cast<std::size_t>(root)]) {
      continue;
    }
    enter(root, 0);
    while (!path.empty()) {
      Visit& visit = path.back();
      const std::vector<int>& children = usages[static_cast<std::size_t>(visit.definition)];
      if (visit.next_usage == children.size()) {
        path.pop_back();
        continue;
      }
      enter(children[visit.next_usage++], visit.depth + 1);
    }
  }
}

}  // namespace plivorant::step
