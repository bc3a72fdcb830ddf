// Root object class, the error classes raised across the system, and ASCII text helpers.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

// Root of every object that travels through untyped references (filter pictures, components).
// Its only job is identity and a virtual destructor, so owners can free what they were handed and
// adapters can ask what kind of object they were given.
class TObject {
 public:
  TObject() = default;
  TObject(const TObject&) = delete;
  TObject& operator=(const TObject&) = delete;
  virtual ~TObject();
};

// One class per kind of error; each carries the precise message of the place that detected it.
class EConvertError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class EResNotFound : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// True when a and b are equal ignoring the case of ASCII letters (other bytes compare exactly).
bool SameText(std::string_view a, std::string_view b);
// Three-way comparison ignoring ASCII case: negative, zero or positive.
int CompareText(std::string_view a, std::string_view b);
// a with ASCII letters in upper case.
std::string UpperCase(std::string_view a);
// a with ASCII letters in lower case.
std::string LowerCase(std::string_view a);
// s without the spaces and tabs at either end.
std::string_view TrimBlanks(std::string_view s);
