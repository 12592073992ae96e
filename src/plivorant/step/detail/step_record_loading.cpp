#include "plivorant/step/detail/step_record_loading.hpp"

#include <StepData_FileRecognizer.hxx>
#include <StepData_StepReaderData.hxx>
#include <StepData_StepReaderTool.hxx>

namespace plivorant::step {

Handle(StepData_StepModel)
    load_step_records(const StepRecords& records, const Handle(StepData_Protocol) & protocol) {
  Handle(StepData_StepModel) model = new StepData_StepModel;
  const auto count = static_cast<int>(records.records.size());
  // The reader data keeps the addresses of the texts, which live in the records until it is gone.
  Handle(StepData_StepReaderData) data =
      new StepData_StepReaderData(static_cast<int>(records.header_records), count,
                                  static_cast<int>(records.parameters.size()), model->SourceCodePage());
  for (int number = 1; number <= count; ++number) {
    const StepRecord& record = records.records[static_cast<std::size_t>(number) - 1];
    data->SetRecord(number, records.text(record.ident), records.text(record.type),
                    record.parameter_count > 0 ? 1 : 0);
    for (std::size_t k = 0; k < record.parameter_count; ++k) {
      const StepParameter& parameter = records.parameters[record.first_parameter + k];
      data->AddStepParam(number, records.text(parameter.value), parameter.type);
    }
    data->InitParams(number);
  }
  StepData_StepReaderTool tool(data, protocol);
  tool.SetErrorHandle(true);
  tool.PrepareHeader(Handle(StepData_FileRecognizer)());
  tool.Prepare(Handle(StepData_FileRecognizer)());
  tool.LoadModel(model);
  if (model->Protocol().IsNull()) {
    model->SetProtocol(protocol);
  }
  tool.Clear();
  return model;
}

}  // namespace plivorant::step
