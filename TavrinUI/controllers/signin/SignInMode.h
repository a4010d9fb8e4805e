#pragma once

// The four faces of the sign-in screen, in this order.
enum class SignInMode { SignIn, Register, Phone, Firm };
