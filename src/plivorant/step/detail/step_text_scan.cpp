#include "plivorant/step/detail/step_text_scan.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <iterator>
#include <limits>
#include <string_view>
#include <utility>

#include "plivorant/step/detail/parser_field_kinds.hpp"

namespace plivorant::step {

namespace {

constexpr std::size_t kReadChunk = 1 << 16;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
// Tessellated geometry: the B-rep transfer of OpenCASCADE 7.6 reads none of it (it knows the two
// annotation types among them only for dimensions and views, which the reader does not read).
constexpr std::array<std::string_view, 9> kTessellationTypes = {
    "COMPLEX_TRIANGULATED_FACE", "COMPLEX_TRIANGULATED_SURFACE_SET",
    "COORDINATES_LIST",          "TESSELLATED_CONNECTING_EDGE",
    "TESSELLATED_CURVE_SET",     "TESSELLATED_EDGE",
    "TESSELLATED_POINT_SET",     "TRIANGULATED_FACE",
    "TRIANGULATED_SURFACE_SET"};

// The tokens of OpenCASCADE's STEP lexer; the ones its grammar takes as one parameter are split by
// what they hold.
enum class Kind {
  END,
  ENTITY,
  IDENT,
  INTEGER,
  REAL,
  HEXA,
  ENUM,
  VOID,
  TEXT,
  MISC,
  TYPE,
  OPEN,
  CLOSE,
  COMMA,
  EQUALS,
  SEMICOLON,
  SLASH,
  STEP,
  HEADER,
  ENDSEC,
  DATA,
  ENDSTEP,
  SCOPE,
  ENDSCOPE
};

struct Token {
  Kind kind = Kind::END;
  std::size_t begin = 0;
  std::size_t end = 0;
};

struct TextEdit {
  std::size_t begin = 0;
  std::size_t end = 0;
  std::string replacement;
};

bool is_digit(char byte) { return byte >= '0' && byte <= '9'; }
bool is_sign_or_digit(char byte) { return byte == '-' || byte == '+' || is_digit(byte); }
bool is_upper_word_byte(char byte) { return (byte >= 'A' && byte <= 'Z') || is_digit(byte) || byte == '_'; }
bool is_word_byte(char byte) { return is_upper_word_byte(byte) || (byte >= 'a' && byte <= 'z'); }
bool is_hex_digit(char byte) { return is_digit(byte) || (byte >= 'A' && byte <= 'F'); }
// What may stand between the closing quote of a string and the comma or parenthesis that ends it.
bool may_follow_string(char byte) { return byte == '"' || byte == ' ' || byte == '\n' || byte == '\r'; }

char upper(char byte) { return byte >= 'a' && byte <= 'z' ? static_cast<char>(byte - 'a' + 'A') : byte; }

// The number of an entity token, or -1 beyond a 32-bit int, a number no record can have.
std::int32_t entity_number(std::string_view text, const Token& token) {
  std::int64_t number = 0;
  for (std::size_t at = token.begin + 1; at < token.end; ++at) {
    number = number * 10 + (text[at] - '0');
    if (number > std::numeric_limits<std::int32_t>::max()) {
      return -1;
    }
  }
  return static_cast<std::int32_t>(number);
}

// Cuts the text into tokens exactly as OpenCASCADE 7.6's flex lexer does: the longest match wins,
// the earlier rule on a tie. A string ends only at a quote followed by a comma or a closing
// parenthesis, a binary literal needs hexadecimal digits and its closing quote, and the text ends
// only at "END-ISO" written with its digits and semicolon in one piece; everything else, a stray
// quote or a broken end keyword included, is read on.
class ExchangeLexer {
 public:
  ExchangeLexer(std::string_view text, std::size_t start) : text_(text), position_(start) {}

  // END at the end of the exchange structure, and from the first text that would crash the parser on.
  Token next();
  bool refused() const { return refused_; }
  // The edits that let the parser read the strings lexed since the last call as the standard reads them.
  std::vector<TextEdit> take_string_repairs() { return std::exchange(string_repairs_, {}); }

 private:
  Token string_token(std::size_t begin);
  std::size_t standard_string_end(std::size_t begin) const;
  bool ends_string(std::size_t quote) const;
  std::string code_page_directive(std::size_t begin, std::size_t at) const;
  Token entity_number_token(std::size_t begin);
  Token longest_match(std::size_t begin);
  std::size_t run(std::size_t from, bool (*member)(char)) const;
  bool keyword_at(std::size_t at, std::string_view keyword) const;
  std::size_t numbered_keyword_length(std::size_t begin, std::size_t letters) const;
  Token refuse();

  std::string_view text_;
  std::size_t position_;
  int depth_ = 0;
  bool refused_ = false;
  std::vector<TextEdit> string_repairs_;
};

Token ExchangeLexer::next() {
  while (!refused_ && position_ < text_.size()) {
    const std::size_t begin = position_;
    const char byte = text_[begin];
    if (byte == ' ' || byte == '\t' || byte == '\n' || byte == '\r' || byte == '\0') {
      ++position_;
      continue;
    }
    if (text_.compare(begin, 2, "/*") == 0) {
      const std::size_t close = text_.find("*/", begin + 2);
      position_ = close == std::string_view::npos ? text_.size() : close + 2;
      continue;
    }
    if (byte == '\'') {
      return string_token(begin);
    }
    if (byte == '#' && begin + 1 < text_.size() && is_digit(text_[begin + 1])) {
      return entity_number_token(begin);
    }
    Token token = longest_match(begin);
    if (token.kind == Kind::OPEN && ++depth_ > kMaxListDepth) {
      return refuse();
    }
    if (token.kind == Kind::CLOSE) {
      depth_ = std::max(depth_ - 1, 0);
    }
    position_ = token.end;
    if (token.kind == Kind::END) {
      // Everything after the end keyword is skipped unread.
      position_ = text_.size();
    }
    return token;
  }
  return Token{Kind::END, text_.size(), text_.size()};
}

Token ExchangeLexer::string_token(std::size_t begin) {
  // The parser's lexer ends a string at a doubled quote that a comma or a closing parenthesis
  // follows, as in 'Rev (''A'')', and loses the record. Where the string as the standard reads it
  // ends where the lexer can end one, a code page directive that changes nothing is put after each
  // such doubled quote: the lexer reads on, and the parser's decoding drops it again.
  const std::size_t end = standard_string_end(begin);
  if (end != std::string_view::npos && ends_string(end)) {
    if (text_.substr(begin, end - begin).find('\0') != std::string_view::npos) {
      return refuse();
    }
    for (std::size_t at = begin + 1; at < end; at += text_[at] == '\'' ? 2 : 1) {
      if (text_[at] == '\'' && ends_string(at + 1)) {
        string_repairs_.push_back(TextEdit{at + 2, at + 2, code_page_directive(begin, at)});
      }
    }
    position_ = end + 1;
    return Token{Kind::TEXT, begin, position_};
  }
  for (std::size_t at = begin + 1; at < text_.size(); ++at) {
    if (text_[at] == '\0') {
      // The lexer ends the string's text at a NUL; at its start that breaks the record.
      return refuse();
    }
    if (text_[at] != '\'') {
      continue;
    }
    std::size_t after = at + 1;
    while (after < text_.size() && may_follow_string(text_[after])) {
      ++after;
    }
    if (after < text_.size() && (text_[after] == ',' || text_[after] == ')')) {
      position_ = at + 1;
      return Token{Kind::TEXT, begin, position_};
    }
  }
  position_ = text_.size();
  return Token{Kind::END, position_, position_};
}

Token ExchangeLexer::entity_number_token(std::size_t begin) {
  const std::size_t end = run(begin + 1, is_digit);
  std::size_t after = end;
  while (after < text_.size() && (text_[after] == ' ' || text_[after] == '\t')) {
    ++after;
  }
  const Kind kind = after < text_.size() && text_[after] == '=' ? Kind::ENTITY : Kind::IDENT;
  // OpenCASCADE reads an entity's number with atoi into an int and indexes its tables with it. A
  // reference beyond an int refers to no record, as a dangling one does.
  if (kind == Kind::ENTITY && entity_number(text_, Token{kind, begin, end}) < 0) {
    return refuse();
  }
  position_ = end;
  return Token{kind, begin, end};
}

// Where the string that starts at the quote ends as the standard reads it: at the first quote
// that is not doubled; npos when none does.
std::size_t ExchangeLexer::standard_string_end(std::size_t begin) const {
  for (std::size_t at = begin + 1; at < text_.size(); ++at) {
    if (text_[at] != '\'') {
      continue;
    }
    if (at + 1 < text_.size() && text_[at + 1] == '\'') {
      ++at;
      continue;
    }
    return at;
  }
  return std::string_view::npos;
}

// Whether the parser's lexer ends a string at this quote.
bool ExchangeLexer::ends_string(std::size_t quote) const {
  std::size_t after = quote + 1;
  while (after < text_.size() && may_follow_string(text_[after])) {
    ++after;
  }
  return after < text_.size() && (text_[after] == ',' || text_[after] == ')');
}

// The directive of the code page in force at that place of the string, ISO 8859-1 unless the
// string chose another.
std::string ExchangeLexer::code_page_directive(std::size_t begin, std::size_t at) const {
  char page = 'A';
  for (std::size_t k = begin + 1; k + 3 < at + 1; ++k) {
    const char letter = upper(text_[k + 2]);
    if (text_[k] == '\\' && text_[k + 1] == 'P' && text_[k + 3] == '\\' && letter >= 'A' && letter <= 'I') {
      page = letter;
    }
  }
  return std::string("\\P") + page + "\\";
}

Token ExchangeLexer::longest_match(std::size_t begin) {
  Token best{Kind::MISC, begin, begin + 1};
  bool matched = false;
  // The rules in the lexer's order: a later one wins only with a longer match.
  const auto consider = [&](Kind kind, std::size_t length) {
    if (length > 0 && (!matched || begin + length > best.end)) {
      best = Token{kind, begin, begin + length};
      matched = true;
    }
  };
  const char byte = text_[begin];
  if (is_sign_or_digit(byte)) {
    consider(Kind::INTEGER, run(begin + 1, is_digit) - begin);
  }
  if (is_sign_or_digit(byte) || byte == '.') {
    const std::size_t mantissa = run(begin + 1, [](char b) { return is_digit(b) || b == '.'; });
    if (mantissa > begin + 1) {
      consider(Kind::REAL, mantissa - begin);
      if (mantissa + 1 < text_.size() && text_[mantissa] == 'E' && is_sign_or_digit(text_[mantissa + 1])) {
        consider(Kind::REAL, run(mantissa + 2, is_digit) - begin);
      }
    }
  }
  if (byte == '"') {
    const std::size_t digits = run(begin + 1, is_hex_digit);
    if (digits > begin + 1 && digits < text_.size() && text_[digits] == '"') {
      consider(Kind::HEXA, digits + 1 - begin);
    }
  }
  const std::size_t dots = run(begin, [](char b) { return b == '.'; });
  const std::size_t word = run(dots, is_upper_word_byte);
  if (word > dots && word < text_.size() && text_[word] == '.') {
    consider(Kind::ENUM, word + 1 - begin);
  }
  constexpr std::array<std::pair<char, Kind>, 6> kPunctuation = {{{'(', Kind::OPEN},
                                                                  {')', Kind::CLOSE},
                                                                  {',', Kind::COMMA},
                                                                  {'$', Kind::VOID},
                                                                  {'=', Kind::EQUALS},
                                                                  {';', Kind::SEMICOLON}}};
  for (const auto& [mark, kind] : kPunctuation) {
    if (byte == mark) {
      consider(kind, 1);
    }
  }
  constexpr std::array<std::pair<std::string_view, Kind>, 5> kKeywords = {{{"STEP;", Kind::STEP},
                                                                           {"HEADER;", Kind::HEADER},
                                                                           {"ENDSEC;", Kind::ENDSEC},
                                                                           {"DATA;", Kind::DATA},
                                                                           {"ENDSTEP;", Kind::ENDSTEP}}};
  for (const auto& [keyword, kind] : kKeywords) {
    if (keyword_at(begin, keyword)) {
      consider(kind, keyword.size());
    }
  }
  if (keyword_at(begin, "ENDSTEP;")) {
    consider(Kind::ENDSTEP, text_.find('\n', begin) == std::string_view::npos
                                ? text_.size() - begin
                                : text_.find('\n', begin) - begin);
  }
  if (keyword_at(begin, "END-ISO")) {
    consider(Kind::END, numbered_keyword_length(begin, 7));
  }
  if (keyword_at(begin, "ISO")) {
    consider(Kind::STEP, numbered_keyword_length(begin, 3));
  }
  if (byte == '/') {
    consider(Kind::SLASH, 1);
  }
  if (byte == '&' && keyword_at(begin + 1, "SCOPE")) {
    consider(Kind::SCOPE, 6);
  }
  if (keyword_at(begin, "ENDSCOPE")) {
    consider(Kind::ENDSCOPE, 8);
  }
  consider(Kind::TYPE, run(begin, is_word_byte) - begin);
  if (byte == '!' && run(begin + 1, is_word_byte) > begin + 1) {
    consider(Kind::TYPE, run(begin + 1, is_word_byte) - begin);
  }
  return best;
}

std::size_t ExchangeLexer::run(std::size_t from, bool (*member)(char)) const {
  while (from < text_.size() && member(text_[from])) {
    ++from;
  }
  return from;
}

bool ExchangeLexer::keyword_at(std::size_t at, std::string_view keyword) const {
  if (at + keyword.size() > text_.size()) {
    return false;
  }
  for (std::size_t k = 0; k < keyword.size(); ++k) {
    if (upper(text_[at + k]) != keyword[k]) {
      return false;
    }
  }
  return true;
}

// The length of a keyword of that many letters followed by "[0-9-]*;", or 0 without the semicolon.
std::size_t ExchangeLexer::numbered_keyword_length(std::size_t begin, std::size_t letters) const {
  const std::size_t after = run(begin + letters, [](char b) { return is_digit(b) || b == '-'; });
  return after < text_.size() && text_[after] == ';' ? after + 1 - begin : 0;
}

Token ExchangeLexer::refuse() {
  refused_ = true;
  return Token{Kind::END, text_.size(), text_.size()};
}

// What a list holds, as far as the scan cares.
struct ListFacts {
  std::size_t items = 0;
  std::size_t first_item_end = 0;
  Kind first_item = Kind::END;
  bool has_reference = false;
  bool of_select_members = true;
  bool of_strings = true;
};

struct RecordPart {
  std::string type;
  std::size_t begin = 0;
  std::size_t end = 0;
};

// Where the scan stands in the parser's layout of a whole file: "ISO-10303-21;", "HEADER;", header
// records, "ENDSEC;", "DATA;", one or more data records, "ENDSEC;" and one end keyword.
enum class Layout { START, BEFORE_HEADER, HEADER, BEFORE_DATA, DATA, BEFORE_END, ENDED };

// Follows OpenCASCADE's grammar over the tokens. As long as the text keeps to that grammar the
// scan's records are OpenCASCADE's, and records are rewritten where that helps OpenCASCADE; from
// the first syntax error on, where OpenCASCADE's error recovery may join or split records, the
// text is left as written and no records are built.
class StepTextScanner {
 public:
  explicit StepTextScanner(std::string_view text);
  // Without the text, which is the edited text when the scan rewrites any of it; with the records
  // when the whole text keeps to the grammar.
  std::optional<StepText> scan();
  bool rewrites() const { return start_ > 0 || !edits_.empty() || !repairs_.empty(); }
  std::string edited_text() const;

 private:
  const Token& next();
  void ungrammatical();
  void follow_layout(Layout from, Layout to);
  void add_parameter(Kind kind);
  void data_record(const Token& entity);
  bool record_body();
  bool list(ListFacts& facts, bool tessellation, bool parameters);
  void cut_list(const ListFacts& facts, const std::vector<KeptItem>& kept,
                const std::vector<std::pair<std::size_t, std::size_t>>& kept_spans);
  void header_record();
  std::string edited_part(const RecordPart& part) const;
  void stray_record();
  void skip_to_record_end();
  bool refuses_record(bool complete) const;
  std::vector<std::int32_t> with_dangling_reference();
  std::size_t longest_reference_chain() const;

  std::string_view text_;
  std::size_t start_;
  ExchangeLexer lexer_;
  Token token_;
  bool in_data_ = false;
  bool grammatical_ = true;
  bool refused_ = false;
  Layout layout_ = Layout::START;
  std::size_t data_records_ = 0;
  std::optional<StepRecordBuilder> records_;
  std::vector<std::size_t> part_order_;
  std::string record_type_;
  bool complex_record_ = false;
  // The parameters of the record, or of the part of a complex record, being read.
  std::vector<ScannedParameter> parameters_;
  // A part of the complex record being read that OpenCASCADE's parser cannot take.
  bool refused_part_ = false;
  std::vector<RecordPart> record_parts_;
  std::vector<TextEdit> record_edits_;
  std::vector<TextEdit> edits_;
  // The repairs of strings, made whatever the grammar: they change where the parser's lexer ends a
  // string to where the scan's ends it, so that both see the same tokens.
  std::vector<TextEdit> repairs_;
  std::vector<std::int32_t> defined_;
  // Each reference of the data section as (number of the record holding it, number referred to).
  std::vector<std::pair<std::int32_t, std::int32_t>> references_;
  std::int32_t record_number_ = 0;
};

StepTextScanner::StepTextScanner(std::string_view text)
    : text_(text),
      start_(text.substr(0, kByteOrderMark.size()) == kByteOrderMark ? kByteOrderMark.size() : 0),
      lexer_(text, start_),
      records_(std::in_place) {}

const Token& StepTextScanner::next() {
  token_ = lexer_.next();
  if (token_.kind == Kind::TEXT) {
    for (TextEdit& repair : lexer_.take_string_repairs()) {
      repairs_.push_back(std::move(repair));
    }
  }
  return token_;
}

std::optional<StepText> StepTextScanner::scan() {
  next();
  while (token_.kind != Kind::END && !refused_) {
    switch (token_.kind) {
      case Kind::DATA:
        follow_layout(Layout::BEFORE_DATA, Layout::DATA);
        if (records_) {
          records_->end_header();
        }
        in_data_ = true;
        break;
      case Kind::ENDSEC:
        follow_layout(in_data_ && data_records_ > 0 ? Layout::DATA : Layout::HEADER,
                      in_data_ ? Layout::BEFORE_END : Layout::BEFORE_DATA);
        in_data_ = false;
        break;
      case Kind::STEP:
        follow_layout(Layout::START, Layout::BEFORE_HEADER);
        break;
      case Kind::HEADER:
        follow_layout(Layout::BEFORE_HEADER, Layout::HEADER);
        break;
      case Kind::ENDSTEP:
        follow_layout(Layout::BEFORE_END, Layout::ENDED);
        break;
      case Kind::ENTITY:
        if (in_data_) {
          follow_layout(Layout::DATA, Layout::DATA);
          ++data_records_;
          data_record(token_);
        } else {
          ungrammatical();
          stray_record();
        }
        break;
      case Kind::TYPE:
        if (!in_data_) {
          follow_layout(Layout::HEADER, Layout::HEADER);
          header_record();
          break;
        }
        [[fallthrough]];
      default:
        ungrammatical();
        break;
    }
    // A broken record ends where the next one starts, as the parser's recovery resumes there.
    if (token_.kind != Kind::ENTITY || !in_data_) {
      next();
    }
  }
  if (refused_ || lexer_.refused()) {
    return std::nullopt;
  }
  // "END-ISO-10303-21;" ends the text as the parser's other end keyword, and only one may stand.
  const bool end_keyword = token_.end > token_.begin;
  follow_layout(end_keyword ? Layout::BEFORE_END : Layout::ENDED, Layout::ENDED);
  StepText text;
  text.with_dangling_reference = with_dangling_reference();
  if (longest_reference_chain() > kMaxReferenceChain) {
    return std::nullopt;
  }
  if (records_) {
    text.records = records_->take();
  }
  return text;
}

void StepTextScanner::ungrammatical() {
  grammatical_ = false;
  records_.reset();
}

void StepTextScanner::follow_layout(Layout from, Layout to) {
  if (layout_ != from) {
    ungrammatical();
  }
  layout_ = to;
}

void StepTextScanner::add_parameter(Kind kind) {
  if (!records_) {
    return;
  }
  Interface_ParamType type = Interface_ParamMisc;
  switch (kind) {
    case Kind::IDENT:
      type = Interface_ParamIdent;
      break;
    case Kind::INTEGER:
      type = Interface_ParamInteger;
      break;
    case Kind::REAL:
      type = Interface_ParamReal;
      break;
    case Kind::HEXA:
      type = Interface_ParamHexa;
      break;
    case Kind::ENUM:
      type = Interface_ParamEnum;
      break;
    case Kind::VOID:
      type = Interface_ParamVoid;
      break;
    case Kind::TEXT:
      type = Interface_ParamText;
      break;
    default:
      break;
  }
  records_->parameter(type, text_.substr(token_.begin, token_.end - token_.begin));
}

void StepTextScanner::data_record(const Token& entity) {
  record_number_ = entity_number(text_, entity);
  const std::size_t references = references_.size();
  record_edits_.clear();
  if (records_) {
    records_->begin_entity(text_.substr(entity.begin, entity.end - entity.begin));
  }
  next();  // the "=" that made the number an entity
  if (record_body() && next().kind == Kind::SEMICOLON) {
    refused_ = refuses_record(true);
    if (grammatical_) {
      for (TextEdit& edit : record_edits_) {
        edits_.push_back(std::move(edit));
      }
    }
    if (records_) {
      records_->end_entity(part_order_);
    }
  } else {
    ungrammatical();
    refused_ = refuses_record(false);
    skip_to_record_end();
  }
  if (token_.kind == Kind::SEMICOLON || token_.kind == Kind::ENTITY) {
    defined_.push_back(record_number_);
  } else {
    // A record cut off by the end of the data holds no references of its own.
    references_.resize(references);
  }
}

// From the type of a simple record, or the parenthesis of a complex one, to its last parenthesis.
bool StepTextScanner::record_body() {
  record_type_.clear();
  record_parts_.clear();
  parameters_.clear();
  refused_part_ = false;
  part_order_.clear();
  complex_record_ = next().kind == Kind::OPEN;
  if (!complex_record_) {
    if (token_.kind != Kind::TYPE) {
      return false;
    }
    record_type_ = text_.substr(token_.begin, token_.end - token_.begin);
    const bool tessellation = std::find(kTessellationTypes.begin(), kTessellationTypes.end(), record_type_) !=
                              kTessellationTypes.end();
    if (records_) {
      records_->begin_part(record_type_);
    }
    ListFacts facts;
    return next().kind == Kind::OPEN && list(facts, tessellation, true);
  }
  while (next().kind == Kind::TYPE) {
    RecordPart part{std::string(text_.substr(token_.begin, token_.end - token_.begin)), token_.begin, 0};
    if (records_) {
      records_->begin_part(part.type);
    }
    ListFacts facts;
    parameters_.clear();
    if (next().kind != Kind::OPEN || !list(facts, false, true)) {
      return false;
    }
    refused_part_ = refused_part_ || !parser_takes_record(part.type, parameters_);
    part.end = token_.end;
    record_parts_.push_back(std::move(part));
  }
  if (token_.kind != Kind::CLOSE || record_parts_.empty()) {
    return false;
  }
  // The standard writes the parts in alphabetical order, and OpenCASCADE matches its complex types
  // in that order only: written otherwise, it reads each part's parameters into another part.
  const auto by_type = [](const RecordPart& a, const RecordPart& b) { return a.type < b.type; };
  if (!std::is_sorted(record_parts_.begin(), record_parts_.end(), by_type)) {
    part_order_.resize(record_parts_.size());
    for (std::size_t k = 0; k < part_order_.size(); ++k) {
      part_order_[k] = k;
    }
    std::stable_sort(part_order_.begin(), part_order_.end(), [&](std::size_t a, std::size_t b) {
      return by_type(record_parts_[a], record_parts_[b]);
    });
    TextEdit edit{record_parts_.front().begin, record_parts_.back().end, {}};
    for (const std::size_t k : part_order_) {
      const RecordPart& part = record_parts_[k];
      edit.replacement += edit.replacement.empty() ? "" : " ";
      edit.replacement += edited_part(part);
    }
    record_edits_.push_back(std::move(edit));
  }
  return true;
}

// After the opening parenthesis of a list, up to and with its closing parenthesis. The lists
// inside the parameters of a tessellation record that are too long are cut to their first item and
// the items that refer to an entity: nothing the transfer reads changes, the entity graph keeps its
// edges, and a record that does not read, which OpenCASCADE reads again item by item in time with
// the square of its lists and references, keeps few of them.
bool StepTextScanner::list(ListFacts& facts, bool tessellation, bool parameters) {
  if (next().kind == Kind::CLOSE) {
    if (records_) {
      records_->close_list();
    }
    return true;
  }
  RecordMark after_first_item;
  // The later items that hold a reference, with where the item before each ends in the text.
  std::vector<KeptItem> kept;
  std::vector<std::pair<std::size_t, std::size_t>> kept_spans;
  std::size_t previous_item_end = 0;
  while (true) {
    const Kind item = token_.kind;
    const RecordMark before_item = records_ && tessellation && !parameters ? records_->mark() : RecordMark{};
    bool item_reference = item == Kind::IDENT;
    switch (item) {
      case Kind::IDENT:
        facts.has_reference = true;
        if (in_data_) {
          references_.emplace_back(record_number_, entity_number(text_, token_));
        }
        add_parameter(item);
        break;
      case Kind::INTEGER:
      case Kind::REAL:
      case Kind::ENUM:
        add_parameter(item);
        break;
      case Kind::HEXA:
      case Kind::VOID:
      case Kind::TEXT:
      case Kind::MISC:
        facts.of_select_members = false;
        add_parameter(item);
        break;
      case Kind::OPEN:
      case Kind::TYPE: {
        const std::string_view type =
            item == Kind::TYPE ? text_.substr(token_.begin, token_.end - token_.begin) : std::string_view();
        if (item == Kind::TYPE && next().kind != Kind::OPEN) {
          return false;
        }
        if (records_) {
          records_->open_list(type);
        }
        ListFacts inner;
        if (!list(inner, tessellation, false)) {
          return false;
        }
        facts.has_reference = facts.has_reference || inner.has_reference;
        item_reference = inner.has_reference;
        // A typed value is a select member only as one number or enumeration.
        facts.of_select_members = facts.of_select_members && item == Kind::TYPE && inner.items == 1 &&
                                  (inner.first_item == Kind::INTEGER || inner.first_item == Kind::REAL ||
                                   inner.first_item == Kind::ENUM);
        if (parameters) {
          parameters_.push_back(ScannedParameter{false, true, inner.of_select_members, inner.of_strings});
        }
        break;
      }
      default:
        return false;
    }
    if (item != Kind::TEXT) {
      facts.of_strings = false;
    }
    if (parameters && item != Kind::OPEN && item != Kind::TYPE) {
      parameters_.push_back(ScannedParameter{item == Kind::VOID, false, true, true});
    }
    if (++facts.items == 1) {
      facts.first_item = item;
      facts.first_item_end = token_.end;
      if (records_) {
        after_first_item = records_->mark();
      }
    } else if (item_reference && tessellation && !parameters) {
      kept.push_back(KeptItem{facts.items - 1, before_item, records_ ? records_->mark() : RecordMark{}});
      kept_spans.emplace_back(previous_item_end, token_.end);
    }
    previous_item_end = token_.end;
    if (next().kind == Kind::CLOSE) {
      break;
    }
    if (token_.kind != Kind::COMMA) {
      return false;
    }
    next();
  }
  if (tessellation && !parameters && facts.items > kMaxTessellationListItems) {
    cut_list(facts, kept, kept_spans);
    if (records_) {
      records_->cut_to_items(after_first_item, kept);
    }
  }
  if (records_) {
    records_->close_list();
  }
  return true;
}

// Drops from the text the items of the list just closed after its first one, but the kept ones,
// each given by where the item before it ends and where it ends.
void StepTextScanner::cut_list(const ListFacts& facts, const std::vector<KeptItem>& kept,
                               const std::vector<std::pair<std::size_t, std::size_t>>& kept_spans) {
  std::vector<TextEdit> cuts;
  std::size_t kept_end = facts.first_item_end;
  std::size_t kept_index = 0;
  for (std::size_t k = 0; k < kept.size(); ++k) {
    if (kept[k].index > kept_index + 1) {
      cuts.push_back(TextEdit{kept_end, kept_spans[k].first, {}});
    }
    kept_end = kept_spans[k].second;
    kept_index = kept[k].index;
  }
  if (kept_index + 1 < facts.items) {
    cuts.push_back(TextEdit{kept_end, token_.begin, {}});
  }
  // The edits of this list's items come last, in the order of the text, as the cuts do.
  const auto items_begin =
      std::find_if(record_edits_.begin(), record_edits_.end(),
                   [&](const TextEdit& edit) { return edit.begin >= facts.first_item_end; });
  std::vector<TextEdit> inner(std::make_move_iterator(items_begin),
                              std::make_move_iterator(record_edits_.end()));
  record_edits_.erase(items_begin, record_edits_.end());
  auto cut = cuts.begin();
  for (TextEdit& edit : inner) {
    for (; cut != cuts.end() && cut->end <= edit.begin; ++cut) {
      record_edits_.push_back(std::move(*cut));
    }
    if (cut == cuts.end() || edit.begin < cut->begin) {
      record_edits_.push_back(std::move(edit));
    }
  }
  record_edits_.insert(record_edits_.end(), std::make_move_iterator(cut),
                       std::make_move_iterator(cuts.end()));
}

void StepTextScanner::header_record() {
  record_type_ = text_.substr(token_.begin, token_.end - token_.begin);
  complex_record_ = false;
  parameters_.clear();
  if (records_) {
    records_->begin_entity("#0");
    records_->begin_part(record_type_);
  }
  ListFacts facts;
  if (next().kind != Kind::OPEN || !list(facts, false, true) || next().kind != Kind::SEMICOLON) {
    ungrammatical();
    refused_ = refuses_record(false);
    skip_to_record_end();
  } else {
    refused_ = refuses_record(true);
    if (records_) {
      records_->end_entity({});
    }
  }
}

// A record after an end of section that OpenCASCADE's parser still reads as one.
void StepTextScanner::stray_record() {
  next();  // the "=" that made the number an entity
  if (record_body() && next().kind == Kind::SEMICOLON) {
    refused_ = refuses_record(true);
  } else {
    refused_ = refuses_record(false);
    skip_to_record_end();
  }
}

// The text of one part of a complex record with the repairs of its strings.
std::string StepTextScanner::edited_part(const RecordPart& part) const {
  std::string text;
  std::size_t copied = part.begin;
  for (const TextEdit& edit : repairs_) {
    if (edit.begin >= part.begin && edit.end <= part.end) {
      text.append(text_.substr(copied, edit.begin - copied));
      text.append(edit.replacement);
      copied = edit.end;
    }
  }
  return text.append(text_.substr(copied, part.end - copied));
}

// From the token that broke a record on to its semicolon, the end of the data section or, in the
// data section, the next record.
void StepTextScanner::skip_to_record_end() {
  while (true) {
    switch (token_.kind) {
      case Kind::SEMICOLON:
      case Kind::END:
        return;
      case Kind::ENDSEC:
        in_data_ = false;
        return;
      case Kind::ENTITY:
        if (in_data_) {
          return;
        }
        break;
      case Kind::IDENT:
        if (in_data_) {
          references_.emplace_back(record_number_, entity_number(text_, token_));
        }
        break;
      default:
        break;
    }
    next();
  }
}

bool StepTextScanner::refuses_record(bool complete) const {
  if (complex_record_) {
    if (refused_part_) {
      return true;
    }
    return !complete && std::any_of(record_parts_.begin(), record_parts_.end(),
                                    [](const RecordPart& part) { return parser_may_crash_on(part.type); });
  }
  if (!complete) {
    return parser_may_crash_on(record_type_);
  }
  return !parser_takes_record(record_type_, parameters_);
}

std::string StepTextScanner::edited_text() const {
  std::string edited;
  edited.reserve(text_.size() - start_);
  std::size_t copied = start_;
  const auto apply = [&](const TextEdit& edit) {
    edited.append(text_.substr(copied, edit.begin - copied));
    edited.append(edit.replacement);
    copied = edit.end;
  };
  auto repair = repairs_.begin();
  for (const TextEdit& edit : edits_) {
    for (; repair != repairs_.end() && repair->begin < edit.end; ++repair) {
      // A record's edit already holds the repairs of what it rewrites, or cuts them away.
      if (repair->begin < edit.begin) {
        apply(*repair);
      }
    }
    apply(edit);
  }
  for (; repair != repairs_.end(); ++repair) {
    apply(*repair);
  }
  edited.append(text_.substr(copied));
  return edited;
}

std::vector<std::int32_t> StepTextScanner::with_dangling_reference() {
  std::sort(defined_.begin(), defined_.end());
  std::vector<std::int32_t> holders;
  for (const auto& [holder, number] : references_) {
    if (!std::binary_search(defined_.begin(), defined_.end(), number)) {
      holders.push_back(holder);
    }
  }
  std::sort(holders.begin(), holders.end());
  holders.erase(std::unique(holders.begin(), holders.end()), holders.end());
  return holders;
}

// The links of the longest chain of references between defined records, by a search in depth
// without recursion; a reference back into the chain being followed ends it, as a cycle is never
// released. Called after with_dangling_reference, which sorts the defined numbers.
std::size_t StepTextScanner::longest_reference_chain() const {
  std::vector<std::int32_t> numbers = defined_;
  numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
  const auto index = [&](std::int32_t number) {
    const auto found = std::lower_bound(numbers.begin(), numbers.end(), number);
    return found != numbers.end() && *found == number ? static_cast<std::size_t>(found - numbers.begin())
                                                      : numbers.size();
  };
  std::vector<std::size_t> starts(numbers.size() + 1, 0);
  std::vector<std::pair<std::size_t, std::size_t>> links;
  links.reserve(references_.size());
  for (const auto& [holder, number] : references_) {
    const std::size_t from = index(holder);
    const std::size_t to = index(number);
    if (from < numbers.size() && to < numbers.size()) {
      links.emplace_back(from, to);
    }
  }
  std::sort(links.begin(), links.end());
  std::vector<std::size_t> targets(links.size());
  for (std::size_t k = 0; k < links.size(); ++k) {
    ++starts[links[k].first + 1];
    targets[k] = links[k].second;
  }
  for (std::size_t k = 1; k < starts.size(); ++k) {
    starts[k] += starts[k - 1];
  }
  enum class Mark : unsigned char { UNSEEN, ON_PATH, DONE };
  std::vector<Mark> marks(numbers.size(), Mark::UNSEEN);
  std::vector<std::size_t> depth(numbers.size(), 0);
  std::vector<std::pair<std::size_t, std::size_t>> path;
  std::size_t longest = 0;
  for (std::size_t root = 0; root < numbers.size(); ++root) {
    if (marks[root] != Mark::UNSEEN) {
      continue;
    }
    marks[root] = Mark::ON_PATH;
    path.emplace_back(root, starts[root]);
    while (!path.empty()) {
      auto& [node, next] = path.back();
      if (next < starts[node + 1]) {
        const std::size_t target = targets[next++];
        if (marks[target] == Mark::UNSEEN) {
          marks[target] = Mark::ON_PATH;
          path.emplace_back(target, starts[target]);
        } else if (marks[target] == Mark::DONE) {
          depth[node] = std::max(depth[node], depth[target] + 1);
        }
        continue;
      }
      marks[node] = Mark::DONE;
      longest = std::max(longest, depth[node]);
      const std::size_t finished = node;
      path.pop_back();
      if (!path.empty()) {
        depth[path.back().first] = std::max(depth[path.back().first], depth[finished] + 1);
      }
    }
  }
  return longest;
}

// Closes the file when the read is done.
class FileDescriptor {
 public:
  explicit FileDescriptor(int descriptor) : descriptor_(descriptor) {}
  ~FileDescriptor() {
    if (descriptor_ >= 0) {
      ::close(descriptor_);
    }
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;

  int get() const { return descriptor_; }

 private:
  int descriptor_;
};

std::optional<std::string> read_regular_file(const std::string& path) {
  // Opened without blocking, so that a FIFO put in the file's place cannot hold the call.
  const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  struct stat status {};
  if (file.get() < 0 || ::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
    return std::nullopt;
  }
  std::string text;
  text.reserve(static_cast<std::size_t>(status.st_size));
  std::array<char, kReadChunk> chunk;
  while (true) {
    const ssize_t count = ::read(file.get(), chunk.data(), chunk.size());
    if (count < 0 && errno == EINTR) {
      continue;
    }
    if (count < 0) {
      return std::nullopt;
    }
    if (count == 0) {
      return text;
    }
    text.append(chunk.data(), static_cast<std::size_t>(count));
  }
}

}  // namespace

std::optional<StepText> read_step_text(const std::string& path) {
  std::optional<std::string> text = read_regular_file(path);
  if (!text) {
    return std::nullopt;
  }
  StepTextScanner scanner(*text);
  std::optional<StepText> scanned = scanner.scan();
  if (scanned) {
    scanned->text = scanner.rewrites() ? scanner.edited_text() : std::move(*text);
  }
  return scanned;
}

}  // namespace plivorant::step
