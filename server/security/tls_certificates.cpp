/*
 * Provides the server's TLS key and a certificate signed by a local authority.
 * ensureTlsCertificates returns the existing files while usable accepts them; otherwise it makes
 * two key pairs, has issue sign the authority with its own key and the server certificate with the
 * authority's, and writes the results as PEM. The authority's private key is not written, so a
 * renewal makes a new authority and clients need the new ca.pem. OpenSSL failures become
 * exceptions through fail and check.
 */
#include "security/tls_certificates.h"

#include "core/private_file.h"

#include <array>
#include <memory>
#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <stdexcept>
#include <string>

namespace {

template <typename T, void (*Free)(T*)> struct Deleter {
    void operator()(T* value) const { Free(value); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using CertificatePtr = std::unique_ptr<X509, Deleter<X509, X509_free>>;
using NamePtr = std::unique_ptr<X509_NAME, Deleter<X509_NAME, X509_NAME_free>>;
using BioPtr = std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>>;
using BigNumberPtr = std::unique_ptr<BIGNUM, Deleter<BIGNUM, BN_free>>;

constexpr long kDay = 24L * 60 * 60;

[[noreturn]] void fail(const std::string& step) {
    throw std::runtime_error("certificado TLS: " + step);
}

// OpenSSL calls report failure as 0 or, in some cases, a negative number, so both are refused.
void check(int result, const char* step) {
    if (result <= 0) fail(step);
}

KeyPtr newKey() {
    KeyPtr key(EVP_EC_gen("P-256"));
    if (!key) fail("chave");
    return key;
}

NamePtr subjectName(const char* commonName) {
    NamePtr name(X509_NAME_new());
    if (!name) fail("nome");
    const auto add = [&name](const char* field, const char* value) {
        check(X509_NAME_add_entry_by_txt(name.get(), field, MBSTRING_UTF8,
                                         reinterpret_cast<const unsigned char*>(value), -1, -1, 0),
              "nome");
    };
    add("O", "Ferrovane (local)");
    add("CN", commonName);
    return name;
}

void addExtension(X509* certificate, X509V3_CTX& context, int nid, const char* value) {
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    if (!extension) fail("extensão");
    // X509_add_ext stores a copy, so the original is freed here, before check can throw.
    const int added = X509_add_ext(certificate, extension, -1);
    X509_EXTENSION_free(extension);
    check(added, "extensão");
}

void setRandomSerial(X509* certificate) {
    std::array<unsigned char, 16> bytes{};
    check(RAND_bytes(bytes.data(), static_cast<int>(bytes.size())), "série");
    // Clearing the top bit keeps the serial positive and within 16 bytes when encoded.
    bytes[0] &= 0x7f;
    BigNumberPtr serial(BN_bin2bn(bytes.data(), static_cast<int>(bytes.size()), nullptr));
    if (!serial || !BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(certificate))) fail("série");
}

// Issues a certificate for subjectKey; with no issuer it is self-signed.
CertificatePtr issue(EVP_PKEY* subjectKey, const char* commonName, long days, X509* issuer, EVP_PKEY* issuerKey) {
    CertificatePtr certificate(X509_new());
    if (!certificate) fail("certificado");
    // The field counts from zero: 2 means X.509 version 3, which extensions require.
    check(X509_set_version(certificate.get(), 2), "versão");
    setRandomSerial(certificate.get());
    // Starting a day in the past lets a client whose clock runs somewhat behind accept a fresh
    // certificate.
    if (!X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -kDay) ||
        !X509_gmtime_adj(X509_getm_notAfter(certificate.get()), days * kDay))
        fail("validade");
    check(X509_set_pubkey(certificate.get(), subjectKey), "chave pública");
    const NamePtr name = subjectName(commonName);
    check(X509_set_subject_name(certificate.get(), name.get()), "nome");
    check(X509_set_issuer_name(certificate.get(), issuer ? X509_get_subject_name(issuer) : name.get()), "emissor");

    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer ? issuer : certificate.get(), certificate.get(), nullptr, nullptr, 0);
    // The order matters: this identifier is hashed from the public key set above, and the
    // authority identifier is taken from the issuer's. A self-signed certificate is its own issuer
    // here, so its subject identifier must already be in place.
    addExtension(certificate.get(), context, NID_subject_key_identifier, "hash");
    addExtension(certificate.get(), context, NID_authority_key_identifier, "keyid:always");
    if (issuer) {
        addExtension(certificate.get(), context, NID_basic_constraints, "critical,CA:FALSE");
        addExtension(certificate.get(), context, NID_key_usage, "critical,digitalSignature,keyEncipherment");
        addExtension(certificate.get(), context, NID_ext_key_usage, "serverAuth");
        addExtension(certificate.get(), context, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
    } else {
        // With pathlen:0 this authority can sign end certificates but no further authorities.
        addExtension(certificate.get(), context, NID_basic_constraints, "critical,CA:TRUE,pathlen:0");
        addExtension(certificate.get(), context, NID_key_usage, "critical,keyCertSign,cRLSign");
    }
    // Signing comes last, since the signature covers the fields and extensions set before it.
    if (X509_sign(certificate.get(), issuerKey, EVP_sha256()) <= 0) fail("assinatura");
    return certificate;
}

std::string pemOf(X509* certificate) {
    BioPtr bio(BIO_new(BIO_s_mem()));
    if (!bio || !PEM_write_bio_X509(bio.get(), certificate)) fail("PEM");
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<std::size_t>(length));
}

std::string pemOf(EVP_PKEY* key) {
    BioPtr bio(BIO_new(BIO_s_mem()));
    if (!bio || !PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr)) fail("PEM");
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio.get(), &data);
    std::string pem(data, static_cast<std::size_t>(length));
    // data points into the BIO's own buffer, so that copy of the key is wiped once the string has
    // been taken from it.
    OPENSSL_cleanse(data, static_cast<std::size_t>(length));
    return pem;
}

// Only the server certificate's end date is read: the authority is issued in the same run for 3650
// days against 365, so it ends later. X509_cmp_current_time is positive for a future date and 0
// for one it cannot read, which therefore counts as unusable.
bool usable(const TlsFiles& files) {
    if (!std::filesystem::exists(files.authority) || !std::filesystem::exists(files.privateKey)) return false;
    BioPtr bio(BIO_new_file(files.certificate.c_str(), "r"));
    if (!bio) return false;
    CertificatePtr certificate(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
    return certificate && X509_cmp_current_time(X509_get0_notAfter(certificate.get())) > 0;
}

} // namespace

TlsFiles ensureTlsCertificates(const std::filesystem::path& dataDir) {
    const TlsFiles files{dataDir / "ca.pem", dataDir / "server-cert.pem", dataDir / "server-key.pem"};
    if (usable(files)) return files;

    const KeyPtr authorityKey = newKey();
    const CertificatePtr authority = issue(authorityKey.get(), "Ferrovane local CA", 3650, nullptr, authorityKey.get());
    const KeyPtr serverKey = newKey();
    const CertificatePtr server = issue(serverKey.get(), "localhost", 365, authority.get(), authorityKey.get());

    writePrivateFile(files.privateKey, pemOf(serverKey.get()));
    writePrivateFile(files.certificate, pemOf(server.get()));
    writePrivateFile(files.authority, pemOf(authority.get()));
    return files;
}
