#include "browse/EngineCalls.h"

#include "DownloadList.h"
#include "Idownload.h"
#include "com/Bstr.h"

namespace kembo::client {

using com::Bstr;

bool EngineCalls::play(const std::string& mediaUrl) const
{
    return m_engine && com::SUCCEEDED(m_engine->Play(Bstr::fromUtf8(mediaUrl).get()));
}

bool EngineCalls::start(const std::string& mediaUrl) const
{
    return m_engine && com::SUCCEEDED(m_engine->Start(Bstr::fromUtf8(mediaUrl).get()));
}

void EngineCalls::stop(const std::string& mediaUrl) const
{
    if (m_engine)
        m_engine->Stop(Bstr::fromUtf8(mediaUrl).get());
}

std::string EngineCalls::localUrl(const std::string& mediaUrl) const
{
    Bstr local;
    if (!m_engine || com::FAILED(m_engine->GetLocalUrl(Bstr::fromUtf8(mediaUrl).get(), local.receive())))
        return {};
    return local.utf8();
}

std::optional<shared::DownloadInfo> EngineCalls::info(const std::string& mediaUrl) const
{
    Bstr text;
    if (!m_engine || com::FAILED(m_engine->GetInfo(Bstr::fromUtf8(mediaUrl).get(), text.receive())))
        return std::nullopt;
    return shared::DownloadInfo::parse(text.utf8());
}

std::vector<std::string> EngineCalls::list() const
{
    Bstr text;
    if (!m_engine || com::FAILED(m_engine->GetList(text.receive())))
        return {};
    return shared::DownloadList::parse(text.utf8());
}

} // namespace kembo::client
