// Passwords of the users file: the stored form is a salted hash (libsodium's
// crypto_pwhash_str, an Argon2id text starting "$argon2"); files of older
// releases hold the password XOR-scrambled with a 10-letter key as lower-case
// hex pairs, which is still accepted when checking. An empty value means the
// user has no password.
#pragma once

#include <string_view>

#include "platform/rtl/ansistring.h"

// The stored form of a new password: a salted hash; the empty password stays
// empty. Raises Exception when hashing fails (out of memory).
AnsiString HashUserPassword(std::string_view plain);

// True when `stored` is a hash written by HashUserPassword.
bool IsPasswordHash(std::string_view stored);

// True when `typed` is the password whose stored form is `stored`: an empty
// stored value accepts only an empty password, a hash is verified, any other
// value is unscrambled with `legacyKey` and compared byte by byte.
bool CheckUserPassword(std::string_view stored, std::string_view typed, std::string_view legacyKey);

// The older scrambled form: byte i XOR key[i mod key length] as two lower-case
// hex digits. Kept for reading old files and for tests; never written.
AnsiString ScramblePassword(std::string_view plain, std::string_view key);
// Reverses ScramblePassword: each pair of characters read as hex (a pair that
// is not hex counts as 32) XOR key[pair index mod key length]; an odd last
// character is ignored. An empty key leaves the bytes unchanged.
AnsiString UnscramblePassword(std::string_view stored, std::string_view key);

// Overwrites a text that held a password and empties it.
void WipePassword(AnsiString& text);
