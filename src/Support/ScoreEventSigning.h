// The signature and proof of a score-event request, shared by the stations
// that send score events and the server that checks them.
//
// The shared key never travels: it enters the SHA-1 signature of every
// request and the server's "sha1sum=" proof.  It is read from the setting
// "/Tournament/ScoreEventKey" (the built-in value when absent) and must be
// the same on the server and every station.  It is never logged or shown.
#pragma once

#include <string>
#include <vector>

// The shared key: the setting "/Tournament/ScoreEventKey", else the
// built-in value.
std::string GetScoreEventKey();

// The signed items after the nonce and the key, in order: bldgroom, key,
// tk, tn, dn, rm, rd, qn, e, n, t, q, ec, p1, p2 (15 texts, exactly as sent
// before URL-encoding; numbers as their decimal texts).
std::string ScoreEventSignature(const std::string& nonce, const std::string& key,
                                const std::vector<std::string>& items);

// base64(SHA-1(nonce followed by key)): what the server answers after
// "sha1sum=" and what a station's job expects.
std::string ScoreEventProof(const std::string& nonce, const std::string& key);
