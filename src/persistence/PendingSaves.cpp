#include "persistence/PendingSaves.h"

#include <utility>
#include <vector>

namespace Quarrow::Data::Reactives {
namespace {

struct Pending {
    const void* owner;
    std::function<bool()> save;
};

// Never destroyed: the progress values outlive every other static and forget themselves last.
std::vector<Pending>& List() {
    static auto* list = new std::vector<Pending>();
    return *list;
}

}

void PendingSaves::Remember(const void* owner, std::function<bool()> save) {
    for (auto& p : List())
        if (p.owner == owner) {
            p.save = std::move(save);
            return;
        }
    List().push_back({owner, std::move(save)});
}

void PendingSaves::Forget(const void* owner) {
    auto& list = List();
    std::erase_if(list, [owner](const Pending& p) { return p.owner == owner; });
}

size_t PendingSaves::RetryAll() {
    // A save that succeeds forgets itself; take the list first so that it may.
    std::vector<Pending> waiting = List();
    for (auto& p : waiting)
        if (p.save()) Forget(p.owner);
    return List().size();
}

size_t PendingSaves::count() { return List().size(); }

}
