#include "plivorant/step/detail/step_text_scan.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <limits>
#include <utility>
#include <vector>

namespace plivorant::step {

namespace {

constexpr std::size_t kReadChunk = 1 << 16;
// Long enough for the section keywords; longer keywords are cut and match none of them.
constexpr std::size_t kKeywordLength = 24;

// Reads the text byte by byte as the exchange structure lexes it: comments and strings hide
// everything inside them, and a quote doubled inside a string does not end it.
class TextScanner {
 public:
  // False once the text is refused; the rest of the text is then of no interest.
  bool feed(char byte);
  bool finished() const { return ended_; }
  StepTextOutline outline();

 private:
  enum class Lexeme { TEXT, SLASH, COMMENT, COMMENT_STAR, STRING, STRING_QUOTE, BINARY, ENTITY_NUMBER };
  // Where the current record stands: before its first token, after an opening entity number,
  // after "#n =", inside or after its opening keyword, or anywhere else.
  enum class Record { START, NUMBER, ENTITY, KEYWORD, AFTER_KEYWORD, OTHER };

  bool text(char byte);
  void entity_number_ends();
  void keyword_byte(char byte);
  void end_record();

  Lexeme lexeme_ = Lexeme::TEXT;
  Record record_ = Record::START;
  int depth_ = 0;
  std::int64_t number_ = 0;
  bool has_digits_ = false;
  std::int32_t defined_number_ = 0;
  std::string keyword_;
  bool in_data_ = false;
  bool ended_ = false;
  std::vector<std::int32_t> defined_;
  // Each reference of the data section as (number of the record holding it, number referred to).
  std::vector<std::pair<std::int32_t, std::int32_t>> references_;
  std::size_t record_references_ = 0;
};

bool is_keyword_byte(char byte) {
  return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
         byte == '_' || byte == '-';
}

bool is_space(char byte) { return byte == ' ' || byte == '\t' || byte == '\n' || byte == '\r'; }

bool TextScanner::feed(char byte) {
  switch (lexeme_) {
    case Lexeme::STRING:
      if (byte == '\0') {
        // OpenCASCADE's lexer ends the string's text at a NUL; at its start that breaks the record.
        return false;
      }
      if (byte == '\'') {
        lexeme_ = Lexeme::STRING_QUOTE;
      }
      return true;
    case Lexeme::STRING_QUOTE:
      if (byte == '\'') {
        lexeme_ = Lexeme::STRING;
        return true;
      }
      lexeme_ = Lexeme::TEXT;
      return text(byte);
    case Lexeme::BINARY:
      if (byte == '"') {
        lexeme_ = Lexeme::TEXT;
      }
      return true;
    case Lexeme::COMMENT:
      if (byte == '*') {
        lexeme_ = Lexeme::COMMENT_STAR;
      }
      return true;
    case Lexeme::COMMENT_STAR:
      lexeme_ = byte == '/' ? Lexeme::TEXT : byte == '*' ? Lexeme::COMMENT_STAR : Lexeme::COMMENT;
      return true;
    case Lexeme::SLASH:
      if (byte == '*') {
        lexeme_ = Lexeme::COMMENT;
        return true;
      }
      lexeme_ = Lexeme::TEXT;
      return text(byte);
    case Lexeme::ENTITY_NUMBER:
      if (byte >= '0' && byte <= '9') {
        number_ = number_ * 10 + (byte - '0');
        has_digits_ = true;
        // OpenCASCADE reads the number with atoi into an int and indexes its tables with it.
        return number_ <= std::numeric_limits<std::int32_t>::max();
      }
      lexeme_ = Lexeme::TEXT;
      entity_number_ends();
      return text(byte);
    case Lexeme::TEXT:
      return text(byte);
  }
  return true;
}

bool TextScanner::text(char byte) {
  if (record_ == Record::KEYWORD) {
    if (is_keyword_byte(byte)) {
      keyword_byte(byte);
      return true;
    }
    record_ = Record::AFTER_KEYWORD;
  }
  switch (byte) {
    case '\'':
      lexeme_ = Lexeme::STRING;
      break;
    case '"':
      lexeme_ = Lexeme::BINARY;
      break;
    case '/':
      lexeme_ = Lexeme::SLASH;
      return true;
    case '#':
      lexeme_ = Lexeme::ENTITY_NUMBER;
      number_ = 0;
      has_digits_ = false;
      return true;
    case '(':
      if (++depth_ > kMaxListDepth) {
        return false;
      }
      break;
    case ')':
      depth_ = depth_ > 0 ? depth_ - 1 : 0;
      break;
    case ';':
      end_record();
      return true;
    case '=':
      if (record_ == Record::NUMBER) {
        record_ = Record::ENTITY;
        return true;
      }
      break;
    default:
      if (is_space(byte)) {
        return true;
      }
      if (record_ == Record::START && is_keyword_byte(byte)) {
        record_ = Record::KEYWORD;
        keyword_byte(byte);
        return true;
      }
      break;
  }
  if (record_ == Record::START || record_ == Record::NUMBER) {
    record_ = Record::OTHER;
  }
  return true;
}

void TextScanner::entity_number_ends() {
  const auto number = static_cast<std::int32_t>(number_);
  if (has_digits_ && record_ == Record::START) {
    defined_number_ = number;
    record_ = Record::NUMBER;
  } else if (has_digits_ && record_ == Record::ENTITY) {
    references_.emplace_back(defined_number_, number);
  } else if (record_ == Record::START || record_ == Record::NUMBER) {
    record_ = Record::OTHER;
  }
}

void TextScanner::keyword_byte(char byte) {
  if (keyword_.size() < kKeywordLength) {
    keyword_.push_back(byte >= 'a' && byte <= 'z' ? static_cast<char>(byte - 'a' + 'A') : byte);
  }
}

void TextScanner::end_record() {
  if (record_ == Record::ENTITY && in_data_) {
    defined_.push_back(defined_number_);
    record_references_ = references_.size();
  } else {
    references_.resize(record_references_);
    if (record_ == Record::KEYWORD || record_ == Record::AFTER_KEYWORD) {
      if (keyword_ == "DATA") {
        in_data_ = true;
      } else if (keyword_ == "ENDSEC") {
        in_data_ = false;
      } else if (keyword_ == "END-ISO-10303-21") {
        // What follows the end of the exchange structure is never parsed.
        ended_ = true;
      }
    }
  }
  record_ = Record::START;
  keyword_.clear();
}

StepTextOutline TextScanner::outline() {
  // A record cut off by the end of the file holds no references of its own.
  references_.resize(record_references_);
  std::sort(defined_.begin(), defined_.end());
  StepTextOutline outline;
  for (const auto& [holder, number] : references_) {
    if (!std::binary_search(defined_.begin(), defined_.end(), number)) {
      outline.with_dangling_reference.push_back(holder);
    }
  }
  std::sort(outline.with_dangling_reference.begin(), outline.with_dangling_reference.end());
  outline.with_dangling_reference.erase(
      std::unique(outline.with_dangling_reference.begin(), outline.with_dangling_reference.end()),
      outline.with_dangling_reference.end());
  return outline;
}

}  // namespace

// Closes the file when the scan is done.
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

std::optional<StepTextOutline> scan_step_text(const std::string& path) {
  // Opened without blocking, so that a FIFO put in the file's place cannot hold the call.
  const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  struct stat status {};
  if (file.get() < 0 || ::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
    return std::nullopt;
  }
  TextScanner scanner;
  std::array<char, kReadChunk> chunk;
  while (!scanner.finished()) {
    const ssize_t count = ::read(file.get(), chunk.data(), chunk.size());
    if (count < 0 && errno == EINTR) {
      continue;
    }
    if (count < 0) {
      return std::nullopt;
    }
    if (count == 0) {
      break;
    }
    for (ssize_t index = 0; index < count && !scanner.finished(); ++index) {
      if (!scanner.feed(chunk[static_cast<std::size_t>(index)])) {
        return std::nullopt;
      }
    }
  }
  return scanner.outline();
}

}  // namespace plivorant::step
