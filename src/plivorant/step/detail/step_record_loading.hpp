#pragma once

#include <StepData_Protocol.hxx>
#include <StepData_StepModel.hxx>

#include "plivorant/step/detail/step_records.hpp"

namespace plivorant::step {

// A new STEP model loaded from the records as OpenCASCADE 7.6 loads what its parser read
// (StepFile_Read after the parse): the same reader data, recognition and entity reading, without
// the parser's cost of the square of a list's length.
Handle(StepData_StepModel)
    load_step_records(const StepRecords& records, const Handle(StepData_Protocol) & protocol);

}  // namespace plivorant::step
