// The capture and registration clients' long waits, shortened for a test and put back when it ends.
// Only for test programs that see the module's private headers.
#pragma once

#include "Clients/CaptureConnection.h"
#include "Clients/CaptureStream.h"
#include "Core/RegistrationClient.h"

#include <chrono>

namespace NoxaTest
{
	template <void (*Set)(std::chrono::milliseconds), std::chrono::milliseconds (*Get)()>
	class TScopedTiming
	{
	public:
		explicit TScopedTiming(std::chrono::milliseconds Value)
			: Before(Get())
		{
			Set(Value);
		}
		~TScopedTiming() { Set(Before); }
		TScopedTiming(const TScopedTiming&) = delete;
		TScopedTiming& operator=(const TScopedTiming&) = delete;

	private:
		const std::chrono::milliseconds Before;
	};

	/** How long a followed call may bring nothing before its server is asked whether it still answers. */
	using FScopedSilenceLimit = TScopedTiming<&FCaptureStream::SetSilenceLimit, &FCaptureStream::GetSilenceLimit>;
	/** How long a silent server has to answer before it is left. */
	using FScopedAnswerWait = TScopedTiming<&FCaptureStream::SetAnswerWait, &FCaptureStream::GetAnswerWait>;
	/** How long a delivering stream outlives the removal of its endpoint. */
	using FScopedRemovalGrace = TScopedTiming<&FCaptureConnection::SetRemovalGrace, &FCaptureConnection::GetRemovalGrace>;
	/** How long a registration connection must last to end an outage. */
	using FScopedSettleTime = TScopedTiming<&RegistrationClient::SetSettleTime, &RegistrationClient::GetSettleTime>;
}
