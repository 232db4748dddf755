/*
 * Takes over both secret keys and the record by move, and reads the user id out of that record on
 * request.
 */
#include "crypto/sharing_identity.h"

SharingIdentity::SharingIdentity(PublicKey boxPublic, SecureKey boxSecret, PublicKey signPublic, SecureKey signSeed,
                                 Json record)
    : m_boxPublic(boxPublic)
    , m_boxSecret(std::move(boxSecret))
    , m_signPublic(signPublic)
    , m_signSeed(std::move(signSeed))
    , m_record(std::move(record)) {}

QString SharingIdentity::userId() const {
    const Json& id = jsonMember(m_record, "user_id");
    // An id that is not a string gives a null QString.
    return id.is_string() ? QString::fromStdString(id.get<std::string>()) : QString();
}

void SharingIdentity::dispose() noexcept {
    m_boxSecret.release();
    m_signSeed.release();
}
