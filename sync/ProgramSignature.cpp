// The signature check of a delivered program, over OpenSSL's verification of a SHA-256 digest.
#include "sync/ProgramSignature.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>
#include <string>
#include <vector>

#include "NX_Common_V1/NX_File.h"

namespace {

// The block size sets the memory used and the number of reads; the digest is the same for any
// size.
constexpr int32_t kBlockBytes = 64 * 1024;

// These deleters let unique_ptr free the OpenSSL objects on every early return.
struct KeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct BioFree {
  void operator()(BIO* bio) const { BIO_free(bio); }
};
struct ContextFree {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;

// The whole of a small file; false (status failed) when it cannot be read or is larger than
// the limit.
bool ReadSmallFile(NX_Status& status, const NX_Path& path, int32_t limit, const char* what,
                   std::vector<unsigned char>& bytes) {
  NX_File file(path, "rb");
  // The open failure goes into a status of its own, so the caller's status gets the text below,
  // which says which kind of file it was.
  NX_Status openStatus;
  if (!file.Open(openStatus)) {
    status.SetDescriptionF("The %s '%s' cannot be read.", what, path.CStr());
    return false;
  }
  // One byte more than the limit is asked for, to tell a full file from one that is too large:
  // with a limit of 2048, a read of 2048 passes and a read of 2049 is refused.
  bytes.resize(static_cast<size_t>(limit) + 1);
  const int32_t read = file.Read(status, bytes.data(), limit + 1);
  if (status.Failed()) return false;
  if (read > limit) {
    status.SetDescriptionF("The %s '%s' is larger than %d bytes.", what, path.CStr(), limit);
    return false;
  }
  // Cut to the bytes read, because the callers pass size() on as the length of the key text or
  // signature.
  bytes.resize(static_cast<size_t>(read));
  return true;
}

Key ReadPublicKey(NX_Status& status, const NX_Path& path) {
  std::vector<unsigned char> pem;
  // Tested apart from ReadSmallFile so that a device without a key gets its own message, not one
  // about an unreadable file.
  if (path.IsEmpty() || !NX_File(path, "rb").Exists()) {
    status.SetDescriptionF("This device has no key to check a program upgrade with ('%s').",
                           path.CStr());
    return nullptr;
  }
  if (!ReadSmallFile(status, path, kMaxKeyBytes, "upgrade key", pem)) return nullptr;
  // The BIO reads straight from pem without copying it, so pem must outlive it; being declared
  // earlier, it does.
  std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  Key key(bio ? PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr) : nullptr);
  // A key that did not parse counts as EVP_PKEY_NONE, so it is refused by the same test and
  // message as a key of another kind.
  const int type = key ? EVP_PKEY_get_base_id(key.get()) : EVP_PKEY_NONE;
  if (type != EVP_PKEY_RSA && type != EVP_PKEY_EC) {
    status.SetDescriptionF("The upgrade key '%s' is not an RSA or EC public key in PEM form.",
                           path.CStr());
    return nullptr;
  }
  return key;
}

// Feeds the program to the verification in blocks.
bool DigestProgram(NX_Status& status, const NX_Path& path, EVP_MD_CTX* context) {
  NX_File file(path, "rb");
  if (!file.Open(status)) return false;
  std::vector<unsigned char> block(kBlockBytes);
  for (;;) {
    const int32_t read = file.Read(status, block.data(), kBlockBytes);
    if (status.Failed()) return false;
    // Only a read that gives nothing ends the loop; a short block is digested and the reading goes
    // on.
    if (read <= 0) return true;
    if (EVP_DigestVerifyUpdate(context, block.data(), static_cast<size_t>(read)) != 1) {
      status.SetDescription("The program upgrade cannot be checked.");
      return false;
    }
  }
}

bool Check(NX_Status& status, const NX_Path& program, const NX_Path& signature,
           const NX_Path& publicKey) {
  // The key comes first, so a device without one reports that even when the signature is missing
  // too.
  const Key key = ReadPublicKey(status, publicKey);
  if (!key) return false;
  std::vector<unsigned char> signatureBytes;
  if (signature.IsEmpty()) {
    status.SetDescription("The program upgrade from the server is not signed.");
    return false;
  }
  if (!ReadSmallFile(status, signature, kMaxSignatureBytes, "upgrade signature", signatureBytes)) {
    return false;
  }
  std::unique_ptr<EVP_MD_CTX, ContextFree> context(EVP_MD_CTX_new());
  // Binds the key and SHA-256 to the context. This must precede DigestProgram's updates, and the
  // final call must follow the last of them.
  if (!context ||
      EVP_DigestVerifyInit(context.get(), nullptr, EVP_sha256(), nullptr, key.get()) != 1) {
    status.SetDescription("The program upgrade cannot be checked.");
    return false;
  }
  if (!DigestProgram(status, program, context.get())) return false;
  // Compared with 1 because OpenSSL may return 0 for a mismatch and a negative value for other
  // errors; a plain truth test would take the latter as a match.
  if (EVP_DigestVerifyFinal(context.get(), signatureBytes.data(), signatureBytes.size()) != 1) {
    status.SetDescription(
        "The program upgrade from the server does not match its signature by this device's "
        "upgrade key.");
    return false;
  }
  return true;
}

}  // namespace

bool CheckProgramSignature(NX_Status& status, const NX_Path& program, const NX_Path& signature,
                           const NX_Path& publicKey) {
  // The result is held so that the queue is cleared after each of Check's returns, good or bad.
  const bool good = Check(status, program, signature, publicKey);
  // OpenSSL's reasons stay in this thread's queue otherwise.
  ERR_clear_error();
  return good;
}
