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
    // Appended to the member list itself: the keys are unique already, and the ordered object's
    // own insertion looks through every member for the key, which made a save of n transfers
    // cost n * n / 2 key comparisons (a sync of 10,000 files saves the map every second).
    auto& members = json.get_ref<nlohmann::ordered_json::object_t&>();
    members.reserve(std::size_t(keys_.size()));
    for (const QString& key : keys_)
        members.emplace_back(key.toStdString(), transferToJson(values_.value(key)));
    return json;
}

} // namespace tessary
