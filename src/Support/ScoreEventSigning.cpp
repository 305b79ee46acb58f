/*
 * Builds the base64 SHA-1 values that sign a score-event request and that prove the key is known.
 * GetScoreEventKey supplies the key: the configured setting when a configuration exists and the
 * setting is non-empty, otherwise the built-in text. Both hashing functions feed their texts back
 * to back with no separator: the nonce, then the key, then any items in the order given.
 */
#include "ScoreEventSigning.h"

#include <memory>

#include "Config.h"
#include "Digest.h"
#include "SettingKeys.h"

namespace {
const char kBuiltInScoreEventKey[] = "qzexfrvd80916803628014hjyxtbdgqwlpemxvnzqhb";

void Add(Sha1Context* c, const std::string& text)
{
    sha1AddBytes(c, reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
}
} // namespace

std::string GetScoreEventKey()
{
    if (theConfig) {
        std::string v = theConfig->getConfigBytes(StationKey::ScoreEventKey);
        if (!v.empty())
            return v;
    }
    return kBuiltInScoreEventKey;
}

std::string ScoreEventSignature(const std::string& nonce, const std::string& key,
                                const std::vector<std::string>& items)
{
    std::unique_ptr<Sha1Context> c(newSha1());
    Add(c.get(), nonce);
    Add(c.get(), key);
    for (const std::string& item : items)
        Add(c.get(), item);
    return sha1Base64(c.get());
}

std::string ScoreEventProof(const std::string& nonce, const std::string& key)
{
    std::unique_ptr<Sha1Context> c(newSha1());
    Add(c.get(), nonce);
    Add(c.get(), key);
    return sha1Base64(c.get());
}
