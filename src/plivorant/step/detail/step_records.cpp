#include "plivorant/step/detail/step_records.hpp"

#include <cstdlib>
#include <utility>

namespace plivorant::step {

StepRecordBuilder::StepRecordBuilder() : no_ident_(add_text("#0")), list_type_(add_text("/* (SUB) */")) {}

void StepRecordBuilder::begin_entity(std::string_view ident) {
  entity_ident_ = add_text(ident);
  entity_begin_ = records_.records.size();
  part_ends_.clear();
}

void StepRecordBuilder::begin_part(std::string_view type) {
  if (open_.empty()) {
    open_.emplace_back();
  }
  open_[0].ident = no_ident_;
  open_[0].type = add_text(type);
  open_[0].parameters.clear();
  depth_ = 1;
  lists_ = 1;
}

void StepRecordBuilder::open_list(std::string_view type) {
  if (open_.size() == depth_) {
    open_.emplace_back();
  }
  OpenRecord& list = open_[depth_++];
  list.ident = add_text("$" + std::to_string(lists_++));
  list.type = type.empty() ? list_type_ : add_text(type);
  list.parameters.clear();
}

void StepRecordBuilder::parameter(Interface_ParamType type, std::string_view value) {
  open_[depth_ - 1].parameters.push_back(StepParameter{add_text(value), type});
}

void StepRecordBuilder::close_list() {
  OpenRecord& list = open_[--depth_];
  records_.records.push_back(
      StepRecord{list.ident, list.type, records_.parameters.size(), list.parameters.size()});
  records_.parameters.insert(records_.parameters.end(), list.parameters.begin(), list.parameters.end());
  if (depth_ > 0) {
    open_[depth_ - 1].parameters.push_back(StepParameter{list.ident, Interface_ParamSub});
  } else {
    part_ends_.push_back(records_.records.size());
  }
}

RecordMark StepRecordBuilder::mark() const {
  return RecordMark{records_.records.size(), records_.parameters.size(), records_.characters.size(), lists_};
}

void StepRecordBuilder::cut_to_items(const RecordMark& mark, const std::vector<KeptItem>& kept) {
  const std::vector<StepRecord> records(records_.records.begin() + static_cast<std::ptrdiff_t>(mark.records),
                                        records_.records.end());
  const std::vector<StepParameter> parameters(
      records_.parameters.begin() + static_cast<std::ptrdiff_t>(mark.parameters), records_.parameters.end());
  const std::string characters = records_.characters.substr(mark.characters);
  std::vector<StepParameter>& items = open_[depth_ - 1].parameters;
  const std::vector<StepParameter> written(items.begin(), items.end());
  records_.records.resize(mark.records);
  records_.parameters.resize(mark.parameters);
  records_.characters.resize(mark.characters);
  lists_ = mark.lists;
  items.resize(1);
  for (const KeptItem& item : kept) {
    const int shift = item.begin.lists - lists_;
    const auto copied = [&](std::size_t offset, bool list) {
      if (offset < mark.characters) {
        return offset;
      }
      const char* text = characters.c_str() + (offset - mark.characters);
      return add_text(list ? "$" + std::to_string(std::atoi(text + 1) - shift) : std::string(text));
    };
    const auto copied_parameter = [&](const StepParameter& parameter) {
      return StepParameter{copied(parameter.value, parameter.type == Interface_ParamSub), parameter.type};
    };
    for (std::size_t k = item.begin.records; k < item.end.records; ++k) {
      const StepRecord& record = records[k - mark.records];
      StepRecord moved{copied(record.ident, true), copied(record.type, false), records_.parameters.size(),
                       record.parameter_count};
      for (std::size_t p = 0; p < record.parameter_count; ++p) {
        records_.parameters.push_back(
            copied_parameter(parameters[record.first_parameter - mark.parameters + p]));
      }
      records_.records.push_back(moved);
    }
    items.push_back(copied_parameter(written[item.index]));
    lists_ += item.end.lists - item.begin.lists;
  }
}

void StepRecordBuilder::end_entity(const std::vector<std::size_t>& part_order) {
  std::vector<StepRecord>& records = records_.records;
  if (!part_order.empty()) {
    const std::vector<StepRecord> written(records.begin() + static_cast<std::ptrdiff_t>(entity_begin_),
                                          records.end());
    std::size_t next = entity_begin_;
    std::vector<std::size_t> ends;
    for (const std::size_t part : part_order) {
      const std::size_t begin = (part == 0 ? entity_begin_ : part_ends_[part - 1]) - entity_begin_;
      const std::size_t end = part_ends_[part] - entity_begin_;
      for (std::size_t k = begin; k < end; ++k) {
        records[next++] = written[k];
      }
      ends.push_back(next);
    }
    part_ends_ = std::move(ends);
  }
  for (std::size_t part = 0; part < part_ends_.size(); ++part) {
    records[part_ends_[part] - 1].ident = part == 0 ? entity_ident_ : no_ident_;
  }
}

void StepRecordBuilder::end_header() { records_.header_records = records_.records.size(); }

StepRecords StepRecordBuilder::take() { return std::move(records_); }

std::size_t StepRecordBuilder::add_text(std::string_view text) {
  const std::size_t offset = records_.characters.size();
  records_.characters.append(text);
  records_.characters.push_back('\0');
  return offset;
}

}  // namespace plivorant::step
