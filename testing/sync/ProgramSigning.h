// Signing as a release does it, for tests of the upgrade's check (sync/ProgramSignature.h): a
// fresh EC key (P-256) per test, its public key in PEM form, and SHA-256 signatures made with
// it, the same bytes `openssl dgst -sha256 -sign` writes.
#pragma once

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>
#include <string>

namespace tovalo::testing {

class SigningKey {
 public:
  SigningKey() : m_key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256")) {}

  bool IsValid() const { return m_key != nullptr; }

  // "-----BEGIN PUBLIC KEY-----" and the rest: what a device holds.
  std::string PublicPem() const {
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), &BIO_free);
    if (!bio || !m_key || PEM_write_bio_PUBKEY(bio.get(), m_key.get()) != 1) return {};
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<size_t>(size));
  }

  // The signature of the bytes (DER form); empty on a failure.
  std::string Sign(const std::string& bytes) const {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                    &EVP_MD_CTX_free);
    size_t size = 0;
    if (!context || !m_key ||
        EVP_DigestSignInit(context.get(), nullptr, EVP_sha256(), nullptr, m_key.get()) != 1 ||
        EVP_DigestSign(context.get(), nullptr, &size,
                       reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()) != 1) {
      return {};
    }
    std::string signature(size, '\0');
    if (EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &size,
                       reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()) != 1) {
      return {};
    }
    signature.resize(size);
    return signature;
  }

 private:
  struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
  };
  std::unique_ptr<EVP_PKEY, KeyFree> m_key;
};

}  // namespace tovalo::testing
