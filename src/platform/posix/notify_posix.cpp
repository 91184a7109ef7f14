/*
 * Hands out numbers for notification names and delivers posts to receivers within this process. A
 * receiver enters the registry when constructed and leaves it when destroyed, and PostNotification
 * calls its sink only while it is listed. The registry's lock is held through that call, so a
 * destructor on another thread waits until the sink has returned.
 */
#include <map>
#include <mutex>
#include <set>
#include <string>

#include "platform/notify.h"
#include "platform/posix/notify_receiver.h"

namespace {

// Numbers in the range Windows gives registered messages, so both platforms
// hand out the same kind of value.
constexpr uint32_t kFirstNotification = 0xC000;

struct NameTable {
    std::mutex mutex;
    std::map<std::string, uint32_t> numbers;
};

// Built on first use, so it is ready even for callers that run during static initialization.
NameTable& Names() {
    static NameTable table;
    return table;
}

struct ReceiverRegistry {
    std::mutex mutex;
    std::set<const NotifyReceiver*> live;
};

ReceiverRegistry& Receivers() {
    static ReceiverRegistry registry;
    return registry;
}

}  // namespace

uint32_t RegisterNotification(const char* name) {
    NameTable& table = Names();
    std::lock_guard<std::mutex> lock(table.mutex);
    auto found = table.numbers.find(name);
    if (found != table.numbers.end()) return found->second;
    // Names are never removed, so the table's size is the next free number: the first name gets
    // 0xC000, the second 0xC001.
    uint32_t number = kFirstNotification + static_cast<uint32_t>(table.numbers.size());
    table.numbers.emplace(name, number);
    return number;
}

NotifyReceiver::NotifyReceiver(Sink sink) : m_sink(std::move(sink)) {
    ReceiverRegistry& registry = Receivers();
    std::lock_guard<std::mutex> lock(registry.mutex);
    registry.live.insert(this);
}

NotifyReceiver::~NotifyReceiver() {
    ReceiverRegistry& registry = Receivers();
    std::lock_guard<std::mutex> lock(registry.mutex);
    registry.live.erase(this);
}

bool PostNotification(NotifyTarget target, uint32_t id, intptr_t value) {
    ReceiverRegistry& registry = Receivers();
    std::lock_guard<std::mutex> lock(registry.mutex);
    auto* receiver = static_cast<const NotifyReceiver*>(target);
    // The target is looked up by address before it is dereferenced, so a pointer to a destroyed
    // receiver is refused without being touched.
    if (registry.live.count(receiver) == 0 || !receiver->m_sink) return false;
    return receiver->m_sink(id, value);
}

bool IsNotifyTargetAlive(NotifyTarget target) {
    ReceiverRegistry& registry = Receivers();
    std::lock_guard<std::mutex> lock(registry.mutex);
    return registry.live.count(static_cast<const NotifyReceiver*>(target)) != 0;
}
