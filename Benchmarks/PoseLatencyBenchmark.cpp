// How fast the plugin turns a captured frame into posed bones, and what a scene call served on the
// game thread costs, with the plugin set up as a level runs it (host actor, skeleton consumer, the
// headless player's mannequin as the character class).
//
// FrameArrivalToPosedBones/<persons>: an in-process capture server on 127.0.0.1 streams a timestamped
// frame of every person at 90 Hz, its clock 0.1 % slower than the world's (as two clocks are), so that
// over the run frames arrive at every phase of the world's 90 Hz tick. Each frame moves every person
// by its own step, so that the pose the animation node reads tells which frame it reflects. A second
// client of the same stream notes when each frame (all of its persons) arrives. Per frame:
//   ms_p50, ms_p99        from its arrival to the end of the first tick after which the bones of every
//                         person, as the animation node reads them, reflect it or a later frame
//   ticks_p50, ticks_p99  the ticks that started after its arrival, up to and including that one
//   first_tick_pct        share of frames posed by the first tick that starts after their arrival (or by
//                         one already under way when they arrived)
//   tick_ms_p50, tick_ms_p99, tick_ms_max  game-thread time of one world tick: all of it is the
//                         plugin's (dispatcher, persons, solving every character), beside
//   budget_ms             the frame budget of 90 Hz
// ServedCall: a scene service call the server answers on the game thread (UnityService/FindGameObject,
// the world ticking at 90 Hz); BareCall, its baseline: a call the same server answers on its own thread
// (UnityService/GetPyTimeOffset). ms_p50 and ms_p99 per call, made at any moment of a tick. The
// benchmark's own time column includes the pauses between calls; read the counters.
#include "Animation/AnimInstanceProxy.h"
#include "Animation/AnimNodeBase.h"
#include "BoneContainer.h"
#include "Clients/IPerson.h"
#include "Clients/SkeletonConsumer.h"
#include "Components/SkeletalMeshComponent.h"
#include "FBoneTransformNode.h"
#include "FakeCaptureServer.h"
#include "FakeRegistrationServer.h"
#include "Logging/LogCapture.h"
#include "NoxaCharacter.h"
#include "NoxaMannequin.h"
#include "NoxaUnrealSDK.h"
#include "PlayerContent.h"
#include "RecordingFile.h"
#include "Services/EngineServiceComponent.h"
#include "Tests/PlayHarness.h"

#include "ktb.grpc.pb.h"

#include <benchmark/benchmark.h>
#include <grpcpp/grpcpp.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace
{
	using FClock = std::chrono::steady_clock;
	using FTime = FClock::time_point;

	constexpr double TickSeconds = 1.0 / 90.0;
	/** The capture's clock runs this much slower: the phase against the tick sweeps a whole tick in 10 s. */
	constexpr double CaptureClockRatio = 1.001;
	constexpr double BudgetMs = 1000.0 * TickSeconds;
	constexpr double FirstCaptureTime = 1767225600.0;
	/** Frames before the measured ones: every person appears, gets its character and is found. */
	constexpr int WarmUpFrames = 135;
	constexpr int MeasuredFrames = 900;
	/** Frame k moves every person (k % StepCycle) steps forwards; the warm-up stands WarmUpSteps back. */
	constexpr int StepCycle = 64;
	constexpr double StepCm = 2.0;
	constexpr double WarmUpSteps = -5.0;

	double Milliseconds(FClock::duration Duration)
	{
		return std::chrono::duration<double, std::milli>(Duration).count();
	}

	double Percentile(std::vector<double> Values, double Fraction)
	{
		if (Values.empty())
		{
			return 0.0;
		}
		std::sort(Values.begin(), Values.end());
		const std::size_t Rank = std::size_t(std::ceil(Fraction * double(Values.size())));
		return Values[std::min(Values.size() - 1, Rank > 0 ? Rank - 1 : 0)];
	}

	/** The services port the host actor logged, or -1. */
	int LoggedServicesPort(const FScopedLogCapture& Log)
	{
		int Port = -1;
		const std::regex Started("Services have started on 0\\.0\\.0\\.0:(\\d+)");
		for (const FCapturedLogLine& Line : Log.GetLines())
		{
			const std::string Text = TCHAR_TO_UTF8(*Line.Message);
			std::smatch Match;
			Port = std::regex_search(Text, Match, Started) ? std::stoi(Match[1]) : Port;
		}
		return Port;
	}

	/** The capture frames of the run: one pose of the sample recording, each person at its own place. */
	class FFrames
	{
	public:
		explicit FFrames(int InPersons)
			: Persons(InPersons)
		{
			const auto Recording = NoxaTest::ReadRecording(std::string(NOXA_CONTENT_DIR) + "/Recordings/Crowd.txt");
			Pose = Recording && !Recording->empty() ? NoxaTest::FloatsOf(Recording->front().positions()) : std::vector<float>();
			Confidence = Recording && !Recording->empty() ? Recording->front().confidence() : std::string();
		}

		bool IsValid() const { return !Pose.empty(); }

		/** Person's message of frame Frame: the capture's axes (x right, y up, z forward, metres). */
		Noxa::SkeletonReply Make(int Person, int Frame) const
		{
			const double Steps = Frame < WarmUpFrames ? WarmUpSteps : double(Frame % StepCycle);
			const float Forward = float(1.5 * (Person % 10) + Steps * StepCm / 100);
			const float Right = float(1.5 * (Person / 10));
			std::string Positions;
			for (std::size_t Index = 0; Index < Pose.size(); ++Index)
			{
				const float Value = Pose[Index] + (Index % 3 == 2 ? Forward : (Index % 3 == 0 ? Right : 0.0f));
				Positions.append(reinterpret_cast<const char*>(&Value), sizeof(Value));
			}
			Noxa::SkeletonReply Reply;
			Reply.set_id("bench-" + std::to_string(Person));
			Reply.set_positions(Positions);
			Reply.set_confidence(Confidence);
			Reply.set_capturetime(FirstCaptureTime + Frame * TickSeconds);
			return Reply;
		}

		const int Persons;

	private:
		std::vector<float> Pose;
		std::string Confidence;
	};

	/** The frame number of a capture time. */
	int FrameOf(double CaptureTime)
	{
		return int(std::lround((CaptureTime - FirstCaptureTime) / TickSeconds));
	}

	/** A second client of the capture stream: when each frame arrived whole (every person of it). */
	class FArrivalObserver
	{
	public:
		FArrivalObserver(const std::string& Endpoint, int InPersons, int Frames)
			: Persons(InPersons), Received(std::size_t(Frames), 0), Arrivals(std::size_t(Frames))
		{
			Stub = Noxa::SkeletonService::NewStub(grpc::CreateChannel(Endpoint, grpc::InsecureChannelCredentials()));
			Reader = std::thread([this] { Read(); });
		}

		~FArrivalObserver()
		{
			Context.TryCancel();
			Reader.join();
		}

		std::optional<FTime> ArrivalOf(int Frame) const
		{
			std::lock_guard<std::mutex> Lock(Mutex);
			return Received[std::size_t(Frame)] == Persons ? std::optional(Arrivals[std::size_t(Frame)]) : std::nullopt;
		}

	private:
		void Read()
		{
			std::unique_ptr<grpc::ClientReader<Noxa::SkeletonReply>> Stream = Stub->Register(&Context, Noxa::Empty());
			Noxa::SkeletonReply Reply;
			while (Stream->Read(&Reply))
			{
				const FTime Now = FClock::now();
				const int Frame = FrameOf(Reply.capturetime());
				std::lock_guard<std::mutex> Lock(Mutex);
				if (Frame >= 0 && std::size_t(Frame) < Received.size() && ++Received[std::size_t(Frame)] == Persons)
				{
					Arrivals[std::size_t(Frame)] = Now;
				}
			}
		}

		const int Persons;
		grpc::ClientContext Context;
		std::unique_ptr<Noxa::SkeletonService::Stub> Stub;
		mutable std::mutex Mutex;
		std::vector<int> Received;
		std::vector<FTime> Arrivals;
		std::thread Reader;
	};

	/** Streams every frame at the capture's 90 Hz, from Start; LastSent is the frame being sent. */
	class FCaptureStreamer
	{
	public:
		FCaptureStreamer(NoxaTest::FFakeCaptureServer& Server, const FFrames& Frames, int Count)
			: Sender([&Server, &Frames, Count, this] { Stream(Server, Frames, Count); })
		{
		}

		~FCaptureStreamer() { Sender.join(); }

		std::atomic<int> LastSent{-1};

	private:
		void Stream(NoxaTest::FFakeCaptureServer& Server, const FFrames& Frames, int Count)
		{
			const FTime Start = FClock::now();
			for (int Frame = 0; Frame < Count; ++Frame)
			{
				std::this_thread::sleep_until(Start + std::chrono::duration_cast<FClock::duration>(std::chrono::duration<double>(Frame * TickSeconds * CaptureClockRatio)));
				// Published before the frame leaves, so that no pose can be newer than what was sent.
				LastSent.store(Frame);
				for (int Person = 0; Person < Frames.Persons; ++Person)
				{
					Server.Send(Frames.Make(Person, Frame));
				}
			}
		}

		std::thread Sender;
	};

	/** One character as the animation graph evaluates it: the node on an animated mesh of its actor. */
	struct FAnimatedCharacter
	{
		FAnimatedCharacter(FPlayHarness& Play, UNoxaCharacter& Character)
		{
			USkeletalMeshComponent* Mesh = Play.AddComponent<USkeletalMeshComponent>(Character.GetOwner());
			Mesh->SetSkinnedAsset(Character.GetSkinnedAsset());
			TArray<FBoneIndexType> Required;
			for (int32 Bone = 0; Bone < Character.GetSkinnedAsset()->GetRefSkeleton().GetNum(); ++Bone)
			{
				Required.Add(FBoneIndexType(Bone));
			}
			Bones.InitializeTo(Required, *Character.GetSkinnedAsset());
			Proxy.SetSkelMeshComponent(Mesh);
			FName Pelvis(TEXT("Pelvis"));
			PelvisBone = Character.GetBoneIndex(Character.GetBoneName(Pelvis));
		}

		/** The pelvis's forward position as the node outputs it; none when the node gives no pelvis. */
		std::optional<double> EvaluatePelvisForward()
		{
			FComponentSpacePoseContext Context(&Proxy);
			Context.Pose.InitPose(&Bones);
			TArray<FBoneTransform> Transforms;
			Node.EvaluateSkeletalControl_AnyThread(Context, Transforms);
			const FCompactPoseBoneIndex Pelvis = Bones.MakeCompactPoseIndex(FMeshPoseBoneIndex(PelvisBone));
			for (const FBoneTransform& Transform : Transforms)
			{
				if (Transform.BoneIndex == Pelvis)
				{
					return Transform.Transform.GetLocation().X;
				}
			}
			return std::nullopt;
		}

		FAnimInstanceProxy Proxy;
		FBoneContainer Bones;
		FBoneTransformNode Node;
		int32 PelvisBone = INDEX_NONE;
		/** The pelvis's forward position at the warm-up's pose, and the last measured frame posed. */
		std::optional<double> WarmUpForward;
		int Posed = -1;
	};

	/** A world with the host actor and a skeleton consumer connected to Capture, giving persons the mannequin. */
	class FPosingWorld
	{
	public:
		FPosingWorld(const NoxaTest::FFakeRegistrationServer& Registration, const NoxaTest::FFakeCaptureServer& Capture)
		{
			NoxaPlayerContent::RegisterPlayerContent(TEXT(NOXA_CONTENT_DIR));
			ANoxaSDK* Host = Play.SpawnActor<ANoxaSDK>();
			Host->WfnIPAddress = TEXT("127.0.0.1");
			Host->WfnRegistrationPort = FString::FromInt(Registration.GetPort());
			Consumer = Play.AddComponent<USkeletonConsumer>(Host);
			Consumer->CharacterBlueprints = {ANoxaMannequin::StaticClass()};
			Play.BeginPlay();
			Consumer->Connect(UTF8_TO_TCHAR(Capture.GetEndpoint().c_str()));
		}

		~FPosingWorld()
		{
			Consumer->Disconnect();
			Play.Tick(float(TickSeconds));
			Play.EndPlay();
			Play.TearDown();
		}

		/** Ticks once; how long it took. */
		FClock::duration Tick()
		{
			const FTime Start = FClock::now();
			Play.Tick(float(TickSeconds));
			return FClock::now() - Start;
		}

		/** The animated character of each person (by its number) that has one; new characters are set up. */
		std::map<int, FAnimatedCharacter*> Characters()
		{
			std::map<int, FAnimatedCharacter*> Found;
			for (const auto& Entry : Consumer->GetPersonById())
			{
				UObject* Person = Entry.Value.GetObject();
				UNoxaCharacter* Character = Person ? IPersonBase::Execute_GetCharacter(Person) : nullptr;
				if (!Character || !Character->GetSkinnedAsset())
				{
					continue;
				}
				std::unique_ptr<FAnimatedCharacter>& Animated = Animations[Character];
				if (!Animated)
				{
					Animated = std::make_unique<FAnimatedCharacter>(Play, *Character);
				}
				Found[std::stoi(TCHAR_TO_UTF8(*Entry.Key.RightChop(6)))] = Animated.get();
			}
			return Found;
		}

	private:
		FPlayHarness Play;
		USkeletonConsumer* Consumer = nullptr;
		std::map<UNoxaCharacter*, std::unique_ptr<FAnimatedCharacter>> Animations;
	};

	/** What the run saw: every tick's start and end, and for every measured frame the tick that posed it. */
	struct FRunRecord
	{
		std::vector<FTime> TickStarts;
		std::vector<FTime> TickEnds;
		std::vector<double> TickMs;
		std::vector<int> PosedBy;
	};

	/** The measured frame the character's pose reflects (the latest sent with that step), or -1. */
	int PosedFrame(FAnimatedCharacter& Character, int LastSent)
	{
		const std::optional<double> Forward = Character.EvaluatePelvisForward();
		if (!Forward || !Character.WarmUpForward)
		{
			return -1;
		}
		const double Steps = (*Forward - *Character.WarmUpForward) / StepCm + WarmUpSteps;
		const long Step = std::lround(Steps);
		if (std::fabs(Steps - double(Step)) > 0.3 || Step < 0 || Step >= StepCycle)
		{
			return -1;
		}
		int Frame = LastSent - ((LastSent - int(Step)) % StepCycle + StepCycle) % StepCycle;
		return Frame >= WarmUpFrames ? Frame : -1;
	}

	/** After one tick: every person's posed frame, and the measured frames all persons now reflect. */
	void NotePoses(FPosingWorld& World, int Persons, int LastSent, int Tick, FRunRecord& Record)
	{
		const std::map<int, FAnimatedCharacter*> Characters = World.Characters();
		if (LastSent < WarmUpFrames)
		{
			// Well inside the warm-up, every pose is the warm-up's: where each pelvis stands before the steps.
			for (const auto& [Person, Character] : Characters)
			{
				Character->WarmUpForward = LastSent < WarmUpFrames - 20 ? Character->EvaluatePelvisForward() : Character->WarmUpForward;
			}
			return;
		}
		int AllPosed = Persons > int(Characters.size()) ? -1 : INT32_MAX;
		for (const auto& [Person, Character] : Characters)
		{
			Character->Posed = std::max(Character->Posed, PosedFrame(*Character, LastSent));
			AllPosed = std::min(AllPosed, Character->Posed);
		}
		for (int Frame = WarmUpFrames; Frame <= AllPosed && Frame < int(Record.PosedBy.size()); ++Frame)
		{
			Record.PosedBy[std::size_t(Frame)] = Record.PosedBy[std::size_t(Frame)] < 0 ? Tick : Record.PosedBy[std::size_t(Frame)];
		}
	}

	/** Streams every frame and ticks the world at 90 Hz until every measured frame is posed (or a second after the last). */
	FRunRecord Run(FPosingWorld& World, const FCaptureStreamer& Streamer, int Persons, int Frames)
	{
		FRunRecord Record;
		Record.PosedBy.assign(std::size_t(Frames), -1);
		const FTime Start = FClock::now();
		const FTime Deadline = Start + std::chrono::duration_cast<FClock::duration>(std::chrono::duration<double>((Frames + 90) * TickSeconds * CaptureClockRatio));
		for (int Tick = 0; FClock::now() < Deadline && Record.PosedBy.back() < 0; ++Tick)
		{
			std::this_thread::sleep_until(Start + std::chrono::duration_cast<FClock::duration>(std::chrono::duration<double>(Tick * TickSeconds)));
			const int LastSent = Streamer.LastSent.load();
			Record.TickStarts.push_back(FClock::now());
			Record.TickMs.push_back(Milliseconds(World.Tick()));
			NotePoses(World, Persons, LastSent, Tick, Record);
			Record.TickEnds.push_back(FClock::now());
		}
		return Record;
	}

	void ReportLatency(benchmark::State& State, const FRunRecord& Record, const FArrivalObserver& Observer, int Frames)
	{
		std::vector<double> Ms;
		std::vector<double> Ticks;
		int FirstTick = 0;
		for (int Frame = WarmUpFrames; Frame < Frames; ++Frame)
		{
			const std::optional<FTime> Arrival = Observer.ArrivalOf(Frame);
			const int Posed = Record.PosedBy[std::size_t(Frame)];
			if (!Arrival || Posed < 0)
			{
				continue;
			}
			const auto FirstAfter = std::upper_bound(Record.TickStarts.begin(), Record.TickStarts.end(), *Arrival);
			const int TicksAfter = std::max(0, Posed - int(FirstAfter - Record.TickStarts.begin()) + 1);
			Ms.push_back(Milliseconds(Record.TickEnds[std::size_t(Posed)] - *Arrival));
			Ticks.push_back(double(TicksAfter));
			FirstTick += TicksAfter <= 1 ? 1 : 0;
		}
		State.counters["frames"] = double(Ms.size());
		State.counters["unposed"] = double(Frames - WarmUpFrames) - double(Ms.size());
		State.counters["ms_p50"] = Percentile(Ms, 0.50);
		State.counters["ms_p99"] = Percentile(Ms, 0.99);
		State.counters["ticks_p50"] = Percentile(Ticks, 0.50);
		State.counters["ticks_p99"] = Percentile(Ticks, 0.99);
		State.counters["first_tick_pct"] = Ms.empty() ? 0.0 : 100.0 * FirstTick / double(Ms.size());
	}

	void ReportTicks(benchmark::State& State, const FRunRecord& Record)
	{
		State.counters["tick_ms_p50"] = Percentile(Record.TickMs, 0.50);
		State.counters["tick_ms_p99"] = Percentile(Record.TickMs, 0.99);
		State.counters["tick_ms_max"] = Percentile(Record.TickMs, 1.0);
		State.counters["budget_ms"] = BudgetMs;
	}

	void FrameArrivalToPosedBones(benchmark::State& State)
	{
		const int Persons = int(State.range(0));
		const int Frames = WarmUpFrames + MeasuredFrames;
		FScopedLogCapture Quiet;
		const FFrames Poses(Persons);
		if (!Poses.IsValid())
		{
			State.SkipWithError("The sample recording could not be read");
			return;
		}
		NoxaTest::FFakeRegistrationServer Registration;
		NoxaTest::FFakeCaptureServer Capture;
		FPosingWorld World(Registration, Capture);
		Capture.WaitForOpenRegisterStreams(1, std::chrono::seconds(10));
		const FArrivalObserver Observer(Capture.GetEndpoint(), Persons, Frames);
		Capture.WaitForOpenRegisterStreams(2, std::chrono::seconds(10));
		for (auto _ : State)
		{
			const FCaptureStreamer Streamer(Capture, Poses, Frames);
			const FRunRecord Record = Run(World, Streamer, Persons, Frames);
			ReportLatency(State, Record, Observer, Frames);
			ReportTicks(State, Record);
		}
	}

	/** A world whose host actor serves the scene services, ticking at 90 Hz on a game thread of its own. */
	class FServingWorld
	{
	public:
		FServingWorld()
			: GameThread([this] { Play(); })
		{
			const FTime Deadline = FClock::now() + std::chrono::seconds(10);
			while (!bReady && FClock::now() < Deadline)
			{
				std::this_thread::sleep_for(std::chrono::milliseconds(5));
			}
		}

		~FServingWorld()
		{
			bStop = true;
			GameThread.join();
		}

		int Port = -1;
		std::string HostName;

	private:
		void Play()
		{
			FPlayHarness Harness;
			ANoxaSDK* Host = Harness.SpawnActor<ANoxaSDK>();
			Host->WfnIPAddress = TEXT("127.0.0.1");
			Host->WfnRegistrationPort = FString::FromInt(Registration.GetPort());
			Harness.AddComponent<UEngineServiceComponent>(Host);
			Harness.BeginPlay();
			HostName = TCHAR_TO_UTF8(*Host->GetName());
			Port = LoggedServicesPort(Log);
			bReady = true;
			const FTime Start = FClock::now();
			for (int Tick = 0; !bStop; ++Tick)
			{
				std::this_thread::sleep_until(Start + std::chrono::duration_cast<FClock::duration>(std::chrono::duration<double>(Tick * TickSeconds)));
				Harness.Tick(float(TickSeconds));
			}
			Harness.EndPlay();
			Harness.TearDown();
		}

		FScopedLogCapture Log;
		NoxaTest::FFakeRegistrationServer Registration;
		std::atomic<bool> bReady{false};
		std::atomic<bool> bStop{false};
		std::thread GameThread;
	};

	/**
	 * Times Call once per iteration and reports its percentiles. Before each call an untimed pause of
	 * up to a tick: calls made back to back would each start just after the tick that answered the
	 * last one, instead of at any moment of the tick as a peer's calls do.
	 */
	template <typename FCall>
	void TimeCalls(benchmark::State& State, FCall Call)
	{
		std::vector<double> Ms;
		std::minstd_rand Random(25);
		std::uniform_real_distribution<double> Pause(0.0, TickSeconds);
		for (auto _ : State)
		{
			std::this_thread::sleep_for(std::chrono::duration<double>(Pause(Random)));
			const FTime Start = FClock::now();
			if (!Call().ok())
			{
				State.SkipWithError("The call failed");
				return;
			}
			Ms.push_back(Milliseconds(FClock::now() - Start));
		}
		State.counters["ms_p50"] = Percentile(Ms, 0.50);
		State.counters["ms_p99"] = Percentile(Ms, 0.99);
	}

	std::unique_ptr<Noxa::UnityService::Stub> ConnectTo(const FServingWorld& World)
	{
		return Noxa::UnityService::NewStub(grpc::CreateChannel("127.0.0.1:" + std::to_string(World.Port), grpc::InsecureChannelCredentials()));
	}

	void ServedCall(benchmark::State& State)
	{
		const FServingWorld World;
		const std::unique_ptr<Noxa::UnityService::Stub> Stub = ConnectTo(World);
		Noxa::NameRequest Request;
		Request.set_name(World.HostName);
		TimeCalls(State, [&] {
			grpc::ClientContext Context;
			Noxa::ObjectIdMessage Response;
			return Stub->FindGameObject(&Context, Request, &Response);
		});
	}

	void BareCall(benchmark::State& State)
	{
		const FServingWorld World;
		const std::unique_ptr<Noxa::UnityService::Stub> Stub = ConnectTo(World);
		TimeCalls(State, [&] {
			grpc::ClientContext Context;
			Noxa::Float64Message Response;
			return Stub->GetPyTimeOffset(&Context, Noxa::Empty(), &Response);
		});
	}
}

BENCHMARK(FrameArrivalToPosedBones)->Arg(1)->Arg(10)->Arg(50)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ServedCall)->Iterations(500)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BareCall)->Iterations(500)->Unit(benchmark::kMillisecond)->UseRealTime();
