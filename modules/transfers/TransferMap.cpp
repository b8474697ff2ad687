#include "transfers/TransferMap.h"

namespace tessary {

AnyTransfer* TransferMap::find(const QString& key)
{
    const auto it = values_.find(key);
    return it == values_.end() ? nullptr : &*it;
}

const AnyTransfer* TransferMap::find(const QString& key) const
{
    const auto it = values_.constFind(key);
    return it == values_.cend() ? nullptr : &*it;
}

void TransferMap::put(const QString& key, AnyTransfer transfer)
{
    if (!values_.contains(key))
        keys_.append(key);
    values_.insert(key, std::move(transfer));
}

TransferMap TransferMap::without(const QString& key) const
{
    TransferMap copy = *this;
    if (copy.values_.remove(key))
        copy.keys_.removeOne(key);
    return copy;
}

nlohmann::ordered_json TransferMap::toJson() const
{
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    for (const QString& key : keys_)
        json[key.toStdString()] = transferToJson(values_.value(key));
    return json;
}

} // namespace tessary
