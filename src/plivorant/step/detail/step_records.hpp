#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <Interface_ParamType.hxx>

namespace plivorant::step {

// One record as OpenCASCADE's parser hands it to its reader: an entity, one part of a complex
// entity, a header entity, or a list inside one of them, which comes before the record holding it.
struct StepRecord {
  // Offsets of zero-terminated texts in StepRecords::characters.
  std::size_t ident = 0;
  std::size_t type = 0;
  std::size_t first_parameter = 0;
  std::size_t parameter_count = 0;
};

struct StepParameter {
  std::size_t value = 0;
  Interface_ParamType type = Interface_ParamMisc;
};

// The records of a whole file, in the order and with the texts OpenCASCADE 7.6's parser gives them.
struct StepRecords {
  std::string characters;
  std::vector<StepRecord> records;
  std::vector<StepParameter> parameters;
  std::size_t header_records = 0;

  const char* text(std::size_t offset) const { return characters.data() + offset; }
};

// A point in the building of the records, to go back to when a list is cut after its first item.
struct RecordMark {
  std::size_t records = 0;
  std::size_t parameters = 0;
  std::size_t characters = 0;
  int lists = 0;
};

// A later item of the list open now that a cut keeps: its place in the list and the marks around it.
struct KeptItem {
  std::size_t index = 0;
  RecordMark begin;
  RecordMark end;
};

// Builds the records from the events of a scan that follows the parser's grammar, as its actions
// would: each list of a record part is numbered in the order it opens ("$1", "$2", ...) and becomes
// a record of its own when it closes, referred to by a parameter of the list around it.
class StepRecordBuilder {
 public:
  StepRecordBuilder();

  void begin_entity(std::string_view ident);
  // The part's own parameter list is open after this, its type given.
  void begin_part(std::string_view type);
  // A list inside the part, with the type of a typed parameter or none.
  void open_list(std::string_view type);
  void parameter(Interface_ParamType type, std::string_view value);
  void close_list();
  RecordMark mark() const;
  // Keeps only the first item of the list open now, marked just after that item, and the kept
  // items after it in their order, their lists numbered on as if the others had never been.
  void cut_to_items(const RecordMark& mark, const std::vector<KeptItem>& kept);
  // Gives the entity's number to the first of its parts in that order (indices of parts), "#0" to
  // the others, as the parser numbers the parts of a complex entity; empty keeps the written order.
  void end_entity(const std::vector<std::size_t>& part_order);
  void end_header();
  StepRecords take();

 private:
  struct OpenRecord {
    std::size_t ident = 0;
    std::size_t type = 0;
    std::vector<StepParameter> parameters;
  };

  std::size_t add_text(std::string_view text);

  StepRecords records_;
  std::vector<OpenRecord> open_;
  std::size_t depth_ = 0;
  int lists_ = 0;
  std::size_t entity_ident_ = 0;
  std::size_t entity_begin_ = 0;
  // The first record after each part of the entity being built.
  std::vector<std::size_t> part_ends_;
  std::size_t no_ident_ = 0;
  std::size_t list_type_ = 0;
};

}  // namespace plivorant::step
