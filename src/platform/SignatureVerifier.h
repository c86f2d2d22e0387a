#pragma once

#include <QByteArray>

// Detached public-key signatures of downloaded data.
namespace SignatureVerifier {

// True only when `signature` (64 bytes) is a valid Ed25519 signature of `message` under
// `publicKey` (32 bytes); wrong sizes are simply not valid.
bool verifyEd25519(const QByteArray& publicKey, const QByteArray& message, const QByteArray& signature);

} // namespace SignatureVerifier
