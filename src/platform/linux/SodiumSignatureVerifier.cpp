#include "platform/SignatureVerifier.h"

#include <sodium.h>

bool SignatureVerifier::verifyEd25519(
    const QByteArray& publicKey, const QByteArray& message, const QByteArray& signature)
{
    // sodium_init is idempotent and thread-safe; it fails only without a usable random source,
    // which verification does not need, but libsodium asks for it before any call.
    if (sodium_init() < 0)
        return false;
    if (publicKey.size() != crypto_sign_PUBLICKEYBYTES || signature.size() != crypto_sign_BYTES)
        return false;
    return crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature.constData()),
               reinterpret_cast<const unsigned char*>(message.constData()),
               static_cast<unsigned long long>(message.size()),
               reinterpret_cast<const unsigned char*>(publicKey.constData()))
        == 0;
}
