#pragma once

#include "service/MessageStore.h"
#include "shell/PortalCall.h"
#include "shell/ShellContext.h"

#include <utility>

namespace kembo::client {

/// The one way the windows fetch new messages: the portal request runs on a
/// worker, which leaves the batch on the disk (MessageStore::fetchBatch);
/// the merge into the store runs on the user-interface thread, so quitting
/// never cuts it and two merges never meet. A batch whose merge is cut
/// anyway (the owner closed, the program quit) waits on the disk for the
/// next fetch's merge.
///
/// Call from the user-interface thread; `merged` gets the number of messages
/// added and runs only while `owner` exists.
class MessageFetch
{
public:
    template <class Merged>
    static void run(QObject* owner, const ShellContext& context, Merged merged)
    {
        PortalCall::run(
            owner,
            [endpoints = context.endpoints, folder = context.programFolder, kmid = context.identity.kmid] {
                MessageStore(endpoints, folder).fetchBatch(kmid);
                return true;
            },
            [&context, merged = std::move(merged)](bool) mutable {
                merged(MessageStore(context.endpoints, context.programFolder).merge());
            });
    }
};

} // namespace kembo::client
