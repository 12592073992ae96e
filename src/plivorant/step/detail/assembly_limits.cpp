#include "plivorant/step/detail/assembly_limits.hpp"

#include <cstddef>
#include <vector>

#include <StepBasic_ProductDefinition.hxx>
#include <StepRepr_NextAssemblyUsageOccurrence.hxx>

#include "plivorant/core/error.hpp"

namespace plivorant::step {

namespace {

// One product definition on the walk's path, with the next of its usages to visit.
struct Visit {
  int definition = 0;
  std::uint64_t depth = 0;
  std::size_t next_usage = 0;
};

}  // namespace

void check_assembly_limits(const Handle(Interface_InterfaceModel) & model) {
  const auto count = static_cast<std::size_t>(model->NbEntities()) + 1;
  std::vector<std::vector<int>> usages(count);
  std::vector<bool> used_as_component(count, false);
  for (int rank = 1; rank <= model->NbEntities(); ++rank) {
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

  std::uint64_t nodes = 0;
  std::vector<bool> on_path(count, false);
  std::vector<Visit> path;
  const auto enter = [&](int definition, std::uint64_t depth) {
    // The depth test comes first, as in the traversal.
    if (depth >= kMaxAssemblyDepth) {
      core::throw_unsupported_topology(kDepthExceeded);
    }
    if (++nodes > kMaxAssemblyNodes) {
      core::throw_unsupported_topology(kNodesExceeded);
    }
    on_path[static_cast<std::size_t>(definition)] = true;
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
        on_path[static_cast<std::size_t>(visit.definition)] = false;
        path.pop_back();
        continue;
      }
      const int child = children[visit.next_usage++];
      // OpenCASCADE drops a usage that places an assembly inside itself.
      if (!on_path[static_cast<std::size_t>(child)]) {
        enter(child, visit.depth + 1);
      }
    }
  }
}

}  // namespace plivorant::step
