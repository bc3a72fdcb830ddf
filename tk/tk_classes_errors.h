// Errors of component streams: reading (with the byte offset), writing, and parsing the text form
// (with line and column).
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>

#include "tk/tk_stream.h"

// EReadError (with the byte offset of a malformed or inapplicable binary stream) and EWriteError
// (a document that cannot be written in the requested form) are the stream errors of
// tk_stream.h.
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
