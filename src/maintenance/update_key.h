#pragma once
// The maker's public key (base64 of the raw Ed25519 key); its private key
// never leaves the maker. It is the trust anchor of the update: built into
// the program and the updater, never taken from a file the person can write.
inline constexpr const char* DefaultUpdatePublicKey = "YXu2/FhXzW2umKdKiZAeuQv+8Bxi3AHBvX9u70Zx6ZI=";
