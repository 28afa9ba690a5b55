// The run command's headless player as a child process of a test, its output (standard output and
// error) kept in a file. Every wait is bounded, and a player that outlives its test is killed.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace NoxaTest
{
	using namespace std::chrono_literals;

	/** A program run as a child process, its output in a temporary file. */
	class FChildProcess
	{
	public:
		FChildProcess(const std::string& Program, const std::vector<std::string>& Arguments)
			: OutputPath(testing::TempDir() + "noxa-child-" + std::to_string(::getpid()) + "-" + std::to_string(NextRun++) + ".log")
		{
			posix_spawn_file_actions_t Actions;
			posix_spawn_file_actions_init(&Actions);
			posix_spawn_file_actions_addopen(&Actions, STDOUT_FILENO, OutputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
			posix_spawn_file_actions_adddup2(&Actions, STDOUT_FILENO, STDERR_FILENO);
			std::vector<char*> Argv{const_cast<char*>(Program.c_str())};
			for (const std::string& Argument : Arguments)
			{
				Argv.push_back(const_cast<char*>(Argument.c_str()));
			}
			Argv.push_back(nullptr);
			if (posix_spawn(&Pid, Program.c_str(), &Actions, nullptr, Argv.data(), environ) != 0)
			{
				Pid = -1;
			}
			posix_spawn_file_actions_destroy(&Actions);
		}

		~FChildProcess()
		{
			if (Pid > 0 && !ExitStatus)
			{
				::kill(Pid, SIGKILL);
				::waitpid(Pid, nullptr, 0);
			}
			::unlink(OutputPath.c_str());
		}

		FChildProcess(const FChildProcess&) = delete;
		FChildProcess& operator=(const FChildProcess&) = delete;

		bool IsStarted() const { return Pid > 0; }

		/** Asks the program to stop (as Ctrl-C does), then waits for it; true once it exited. */
		bool Stop(std::chrono::milliseconds Timeout = 30s)
		{
			if (Pid > 0 && !ExitStatus)
			{
				::kill(Pid, SIGTERM);
			}
			return WaitForExit(Timeout);
		}

		/** Waits for the program to end by itself; true once it exited. */
		bool WaitForExit(std::chrono::milliseconds Timeout = 30s)
		{
			const auto Deadline = std::chrono::steady_clock::now() + Timeout;
			while (Pid > 0 && !ExitStatus)
			{
				int Status = 0;
				if (::waitpid(Pid, &Status, WNOHANG) == Pid)
				{
					ExitStatus = Status;
					break;
				}
				if (std::chrono::steady_clock::now() > Deadline)
				{
					return false;
				}
				std::this_thread::sleep_for(10ms);
			}
			return ExitStatus.has_value();
		}

		bool ExitedCleanly() const { return ExitStatus && WIFEXITED(*ExitStatus) && WEXITSTATUS(*ExitStatus) == 0; }

		std::string Output() const
		{
			std::ifstream File(OutputPath);
			std::ostringstream Text;
			Text << File.rdbuf();
			return Text.str();
		}

		/** Waits until the output holds Text; true once it does. */
		bool WaitForOutput(const std::string& Text, std::chrono::milliseconds Timeout = 30s) const
		{
			const auto Deadline = std::chrono::steady_clock::now() + Timeout;
			while (Output().find(Text) == std::string::npos)
			{
				if (std::chrono::steady_clock::now() > Deadline)
				{
					return false;
				}
				std::this_thread::sleep_for(20ms);
			}
			return true;
		}

	private:
		static inline int NextRun = 0;

		const std::string OutputPath;
		pid_t Pid = -1;
		std::optional<int> ExitStatus;
	};

	/** The headless player on a level of Content/Levels for Frames frames (at 60 per second), with more options. */
	class FPlayerProcess : public FChildProcess
	{
	public:
		FPlayerProcess(const std::string& Level, int Frames, const std::vector<std::string>& Options = {})
			: FChildProcess(NOXA_PLAYER_PATH, Arguments(Level, Frames, Options))
		{
		}

	private:
		static std::vector<std::string> Arguments(const std::string& Level, int Frames, const std::vector<std::string>& Options)
		{
			std::vector<std::string> All{std::string(NOXA_LEVELS_DIR) + "/" + Level, "--frames", std::to_string(Frames)};
			All.insert(All.end(), Options.begin(), Options.end());
			return All;
		}
	};

	inline int CountOf(const std::string& Output, const std::string& Text)
	{
		int Count = 0;
		for (std::size_t At = Output.find(Text); At != std::string::npos; At = Output.find(Text, At + 1))
		{
			++Count;
		}
		return Count;
	}

	/** The lines of Output holding Text. */
	inline std::vector<std::string> LinesWith(const std::string& Output, const std::string& Text)
	{
		std::vector<std::string> Lines;
		std::istringstream Input(Output);
		std::string Line;
		while (std::getline(Input, Line))
		{
			if (Line.find(Text) != std::string::npos)
			{
				Lines.push_back(Line);
			}
		}
		return Lines;
	}
}
