// Errors of component streams: reading (with the byte offset), writing, and parsing the text form
// (with line and column).
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>

// A malformed binary stream, or one the reader cannot apply (unknown class or property, a value
// of the wrong kind). Offset is the byte offset where the problem was found.
class EReadError : public std::runtime_error {
 public:
  EReadError(std::string reason, size_t offset);
  const std::string& Reason() const { return reason_; }
  size_t Offset() const { return offset_; }

 private:
  std::string reason_;
  size_t offset_;
};

// A document that cannot be written in the requested form (a name too long for its length byte,
// a real that has no text form, ...).
class EWriteError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A malformed text form; Line and Column count from 1.
class EParserError : public std::runtime_error {
 public:
  EParserError(std::string reason, int line, int column);
  const std::string& Reason() const { return reason_; }
  int Line() const { return line_; }
  int Column() const { return column_; }

 private:
  std::string reason_;
  int line_;
  int column_;
};
