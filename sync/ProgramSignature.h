// The check a device makes before it keeps a program that the server delivered as an upgrade:
// a detached signature over the whole program file, verified with a public key installed on
// the device. The signature is made where the program is released, with the private key that
// never leaves that place, by the usual tool:
//
//   openssl dgst -sha256 -sign release-key.pem -out Tovalo.exe.sig Tovalo.exe
//
// and lies beside the program the server sends. The device's key is the PEM public key
// ("-----BEGIN PUBLIC KEY-----") of that private key, an RSA or an EC key; the digest is
// SHA-256. Nothing here is secret: a device without a key, or a program without a signature,
// is refused, never let through.
//
// The key file and the signature are bounded (kMaxKeyBytes, kMaxSignatureBytes); the program is
// read in blocks and never held whole.
//
// Any thread; the files are read through NX_File, so their paths are system paths of the build.
#pragma once

#include <cstdint>

#include "NX_Common_V1/NX_Path.h"
#include "NX_Common_V1/NX_Status.h"

inline constexpr int32_t kMaxKeyBytes = 16 * 1024;
inline constexpr int32_t kMaxSignatureBytes = 2048;

// True when the signature file holds a valid signature of the program by the key's owner.
// False with the reason in the status: no key, a key that cannot be read, no signature, a
// signature that does not match (the program or the signature changed, or another key signed).
bool CheckProgramSignature(NX_Status& status, const NX_Path& program, const NX_Path& signature,
                           const NX_Path& publicKey);
