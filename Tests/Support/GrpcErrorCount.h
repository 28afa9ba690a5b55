// Counting the error lines gRPC itself writes (to standard error), for a test that bounds them.
#pragma once

#include <grpc/support/log.h>

#include <atomic>
#include <cstdio>

namespace NoxaTest
{
	/**
	 * Counts gRPC's error lines while it lives, from any thread; they still reach standard error. One
	 * at a time: gRPC has one log function for the process.
	 */
	class FScopedGrpcErrorCount
	{
	public:
		FScopedGrpcErrorCount()
		{
			Errors().store(0);
			gpr_set_log_function(&Record);
		}
		/** Null puts gRPC's own log function back. */
		~FScopedGrpcErrorCount() { gpr_set_log_function(nullptr); }
		FScopedGrpcErrorCount(const FScopedGrpcErrorCount&) = delete;
		FScopedGrpcErrorCount& operator=(const FScopedGrpcErrorCount&) = delete;

		int Get() const { return Errors().load(); }

	private:
		static std::atomic<int>& Errors()
		{
			static std::atomic<int> Count{0};
			return Count;
		}
		static void Record(gpr_log_func_args* Args)
		{
			if (Args->severity == GPR_LOG_SEVERITY_ERROR)
			{
				Errors().fetch_add(1);
			}
			std::fprintf(stderr, "%s %s:%d] %s\n", gpr_log_severity_string(Args->severity), Args->file, Args->line, Args->message);
		}
	};
}
