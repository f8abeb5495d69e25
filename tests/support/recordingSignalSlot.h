// A signal receiver for tests: keeps a copy of every request in arrival
// order and answers the queries it was told to answer, as a real receiver
// does (reply id 0 first; for a known query the request's id and value1).
#pragma once

#include "baselib/signalslot.h"

#include <map>
#include <vector>

class TRecordingSignalSlot : public TSignalSlot
{
public:
    void Signal(const TSignalData& request, TSignalData& reply) override
    {
        signals.push_back(request);
        reply.id = 0;
        const auto answer = m_answers.find(request.id);
        if (answer != m_answers.end())
        {
            reply.id = request.id;
            reply.value1 = answer->second;
        }
    }

    // From now on, a request `id` is answered with `value`.
    void Answer(int32_t id, int32_t value) { m_answers[id] = value; }

    // The number of requests `id` received.
    int Count(int32_t id) const
    {
        int n = 0;
        for (const TSignalData& s : signals)
            n += s.id == id;
        return n;
    }

    std::vector<TSignalData> signals;

private:
    std::map<int32_t, int32_t> m_answers;
};
