// An expected-like result: a value or an error text. Errors travel as values through the program; nothing
// throws across a handler.
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace vesk {

struct error {
    std::string message;
};

template <typename T>
class result {
  public:
    // Non-explicit constructors let a function return either a T or an error directly.
    result(T value) : data_(std::in_place_index<0>, std::move(value)) {}
    result(error e) : data_(std::in_place_index<1>, std::move(e)) {}

    // Index 0 always holds the value, as the in_place_index constructors place it.
    bool has_value() const { return data_.index() == 0; }
    explicit operator bool() const { return has_value(); }
    // value() on an error, like err() on a value, throws std::bad_variant_access from std::get.
    T& value() { return std::get<0>(data_); }
    const T& value() const { return std::get<0>(data_); }
    T& operator*() { return value(); }
    const T& operator*() const { return value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    const error& err() const { return std::get<1>(data_); }

  private:
    std::variant<T, error> data_;
};

// A default-constructed status is a success whose error message is empty.
template <>
class result<void> {
  public:
    result() = default;
    result(error e) : error_(std::move(e)), failed_(true) {}

    bool has_value() const { return !failed_; }
    explicit operator bool() const { return has_value(); }
    const error& err() const { return error_; }

  private:
    error error_;
    bool failed_ = false;
};

using status = result<void>;

}  // namespace vesk
