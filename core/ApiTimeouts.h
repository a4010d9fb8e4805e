#pragma once

#include <chrono>

// Per-request time-outs of the backend client: how long a request may go without any transfer
// before it fails. Tests shorten them.
struct ApiTimeouts {
    std::chrono::milliseconds request{std::chrono::seconds(60)};
    std::chrono::milliseconds upload{std::chrono::seconds(900)}; // the PUT of a PDF to its upload URL

    bool operator==(const ApiTimeouts&) const = default;
};
