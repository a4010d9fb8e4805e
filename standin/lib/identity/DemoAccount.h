#pragma once

// The demo sign-in account of `tavrin-standin --demo`: a verified email account whose random
// password is written, with the address, to kFileName in the data folder (owner-readable only)
// for the run script to print.
namespace standin::identity::DemoAccount {

inline constexpr auto kEmail = "demo@tavrin.test";
inline constexpr auto kDisplayName = "Demo Advocate";
inline constexpr auto kFileName = "demo-account.txt";

} // namespace standin::identity::DemoAccount
