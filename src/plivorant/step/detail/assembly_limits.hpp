#pragma once

#include <cstdint>

#include <Interface_InterfaceModel.hxx>

namespace plivorant::step {

inline constexpr std::uint64_t kMaxAssemblyDepth = 129;
inline constexpr std::uint64_t kMaxAssemblyNodes = 20000;

inline constexpr char kDepthExceeded[] = "assembly traversal exceeded the supported depth limit.";
inline constexpr char kNodesExceeded[] = "assembly traversal exceeded the supported node limit.";
inline constexpr char kRecursion[] = "unsupported recursive assembly/reference topology was detected.";

// Applies the traversal's limits to the file's assembly structure before the transfer, which
// recurses once per level (5000 levels overflow the stack), walks every placement of every level (a
// part placed twice on each of 40 levels is walked 2^40 times) and recurses without end into a
// loop of assembly usages or a representation placed inside itself. Refuses both first, then walks
// the product definitions and their usages as the traversal walks the document, in pre-order, and
// throws the traversal's own error where the traversal would.
void check_assembly_limits(const Handle(Interface_InterfaceModel) & model);

}  // namespace plivorant::step
