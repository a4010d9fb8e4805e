#pragma once

#include "AuthError.h"

#include <utility>
#include <variant>

// The value of a successful operation that has no other result.
struct AuthDone {
    bool operator==(const AuthDone&) const = default;
};

// A value or the AuthError that took its place: the client reports failures as values.
template <typename T> class AuthResult {
public:
    // An error without a description; only so that results can be waited for (QCoro::waitFor).
    AuthResult() : m_data(std::in_place_index<1>) {}
    AuthResult(T value) : m_data(std::in_place_index<0>, std::move(value)) {}
    AuthResult(AuthError error) : m_data(std::in_place_index<1>, std::move(error)) {}

    explicit operator bool() const { return m_data.index() == 0; }
    bool hasValue() const { return m_data.index() == 0; }

    const T& value() const& { return std::get<0>(m_data); }
    T&& value() && { return std::get<0>(std::move(m_data)); }
    const T& operator*() const& { return value(); }
    const T* operator->() const { return &value(); }

    const AuthError& error() const& { return std::get<1>(m_data); }

private:
    std::variant<T, AuthError> m_data;
};
