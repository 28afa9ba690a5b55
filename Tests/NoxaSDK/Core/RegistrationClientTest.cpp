// The registration client against a real in-process registration server and a discovery responder,
// both on loopback; discovery runs over the stand-in's loopback adapters and broadcast mapping.
#include "CaptureTimings.h"
#include "LogWait.h"
#include "ServicesLog.h"
#include "DiscoveryResponder.h"
#include "FakeRegistrationServer.h"

#include "Core/RegistrationClient.h"
#include "NoxaUnrealSDK.h"
#include "Services/AnchorServiceComponent.h"
#include "Services/CameraServiceComponent.h"
#include "Services/DrawServiceComponent.h"
#include "Services/EngineServiceComponent.h"
#include "Services/GameServiceComponent.h"
#include "Services/HandSkeletonServiceComponent.h"
#include "Services/RenderServiceComponent.h"
#include "Utilities/ByteFieldCodecs.h"
#include "Utilities/ChannelTarget.h"

#include "HAL/PlatformMisc.h"
#include "HAL/PlatformProcess.h"
#include "Logging/LogCapture.h"
#include "SocketTestHooks.h"
#include "Tests/PlayHarness.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{
	using namespace std::chrono_literals;
	using NoxaTest::FDiscoveryResponder;
	using NoxaTest::FFakeRegistrationServer;
	using NoxaTest::WaitForLog;
	using FClock = std::chrono::steady_clock;

	/**
	 * Stop and destruction must end every thread inside this. Only a bound against a hang: the time-out
	 * and the pause a stop cuts short are too short to tell from it by the clock.
	 */
	constexpr auto PromptStop = 15s;

	struct FClientSettings
	{
		EPlatformTypes Platform = EPlatformTypes::PC;
		bool bIsKTB = false;
		FString ServiceLocalIp;
		int32 ServicesPort = 4567;
		int32 DiscoveryPort = 1500;
		FString OverrideDeviceId = TEXT("device-7");
		FString WfnIp;
		FString WfnRegistrationPort = TEXT("1501");
	};

	std::unique_ptr<RegistrationClient> MakeClient(const FClientSettings& Settings)
	{
		return std::make_unique<RegistrationClient>(Settings.Platform, Settings.bIsKTB, Settings.ServiceLocalIp, Settings.ServicesPort,
			Settings.DiscoveryPort, Settings.OverrideDeviceId, Settings.WfnIp, Settings.WfnRegistrationPort);
	}

	FClientSettings ConfiguredFor(const FFakeRegistrationServer& Server)
	{
		FClientSettings Settings;
		Settings.WfnIp = TEXT("127.0.0.1");
		Settings.WfnRegistrationPort = FString::Printf(TEXT("%d"), Server.GetPort());
		return Settings;
	}

	/** A component whose id is its name: the registration client tells one entry per id. */
	Noxa::ComponentDescriptor Component(const std::string& Name)
	{
		Noxa::ComponentDescriptor Descriptor;
		Descriptor.set_id(Name);
		Descriptor.set_name(Name);
		Descriptor.set_ip("10.0.0.1");
		Descriptor.set_port(100);
		return Descriptor;
	}

	Noxa::ComponentsChanged Change(int Type, std::initializer_list<const char*> Names)
	{
		Noxa::ComponentsChanged Changed;
		Changed.set_type(static_cast<Noxa::ComponentChangedType>(Type));
		for (const char* Name : Names)
		{
			*Changed.add_components() = Component(Name);
		}
		return Changed;
	}

	/** Names passed to a callback, recorded from the listen thread. */
	class FRecorder
	{
	public:
		ComponentEvent::Callback Callback()
		{
			return [this](const Noxa::ComponentDescriptor& Descriptor)
			{
				{
					std::lock_guard<std::mutex> Lock(Mutex);
					Names.push_back(Descriptor.name());
				}
				Arrived.notify_all();
			};
		}
		bool WaitFor(size_t Count)
		{
			std::unique_lock<std::mutex> Lock(Mutex);
			return Arrived.wait_for(Lock, 30s, [&] { return Names.size() >= Count; });
		}
		std::vector<std::string> Get()
		{
			std::lock_guard<std::mutex> Lock(Mutex);
			return Names;
		}

	private:
		std::mutex Mutex;
		std::condition_variable Arrived;
		std::vector<std::string> Names;
	};

	int32 CountLinesEndingWith(const FScopedLogCapture& Log, const FString& Text)
	{
		int32 Count = 0;
		for (const FCapturedLogLine& Line : Log.GetLines())
		{
			Count += Line.Message.EndsWith(Text, ESearchCase::CaseSensitive) ? 1 : 0;
		}
		return Count;
	}

	int32 CountDiscoveryVerboseLines(const FScopedLogCapture& Log)
	{
		return Log.CountContaining(TEXT("RegistrationClient::DiscoverOnce ["));
	}

	class Registration : public testing::Test
	{
	protected:
		void SetUp() override
		{
			FPlatformMisc::ResetIdentityOverrides();
			FPlatformProcess::SetComputerNameOverride(TEXT("noxa-test-pc"));
		}
		void TearDown() override
		{
			FPlatformMisc::ResetIdentityOverrides();
			FPlatformProcess::SetComputerNameOverride(nullptr);
		}

		/** The captured lines of the registration client, one a line: what a failed wait on its server prints. */
		std::string RegistrationLines() const
		{
			std::string Text = "registration lines:";
			for (const FCapturedLogLine& Line : Log.GetLines())
			{
				if (Line.Message.Contains(TEXT("Registration")))
				{
					Text += "\n  " + std::string(TCHAR_TO_UTF8(*Line.Message));
				}
			}
			return Text;
		}

		/** The calls the server has seen, for a failed wait on them. */
		static std::string ServerCalls(const FFakeRegistrationServer& Server)
		{
			return "the server saw " + std::to_string(Server.GetRegisterStreams()) + " Register and " +
				std::to_string(Server.GetListenStreams()) + " ListenToComponents calls and " + std::to_string(Server.GetLists().size()) +
				" lists; ";
		}

		FScopedLogCapture Log;
		FScopedSocketTestHooks Hooks;
	};
}

// Announcement

TEST_F(Registration, AnnouncesItsDescriptor)
{
	struct FRow
	{
		const TCHAR* What;
		bool bIsKTB;
		EPlatformTypes Platform;
		const TCHAR* ServiceLocalIp;
		Noxa::ComponentType Type;
		const char* Ip;
	};
	const FRow Rows[] = {
		{TEXT("device on PC, address from the route to the server"), false, EPlatformTypes::PC, TEXT(""), Noxa::DeviceComponent, "127.0.0.1"},
		{TEXT("KTB on Quest, configured address"), true, EPlatformTypes::OculusQuest, TEXT("127.0.0.9"), Noxa::KTBComponent, "127.0.0.9"},
	};
	for (const FRow& Row : Rows)
	{
		SCOPED_TRACE(TCHAR_TO_UTF8(Row.What));
		FFakeRegistrationServer Server;
		FClientSettings Settings = ConfiguredFor(Server);
		Settings.bIsKTB = Row.bIsKTB;
		Settings.Platform = Row.Platform;
		Settings.ServiceLocalIp = Row.ServiceLocalIp;
		const std::unique_ptr<RegistrationClient> Client = MakeClient(Settings);
		Client->Start();
		ASSERT_TRUE(Server.WaitForLists(1));

		const Noxa::ComponentList List = Server.GetLists()[0];
		ASSERT_EQ(List.components_size(), 1);
		const Noxa::ComponentDescriptor& Descriptor = List.components(0);
		EXPECT_EQ(Descriptor.id(), "device-7");
		EXPECT_EQ(Descriptor.name(), "noxa-test-pc");
		EXPECT_EQ(Descriptor.ip(), Row.Ip);
		EXPECT_EQ(Descriptor.port(), 4567);
		EXPECT_EQ(Descriptor.type(), Row.Type);
		EXPECT_EQ(Descriptor.platform(), static_cast<int>(Row.Platform));
		EXPECT_EQ(std::vector<std::string>(Descriptor.services().begin(), Descriptor.services().end()),
			(std::vector<std::string>{"GameService", "UnityService", "DrawService", "AnchorService", "CameraService", "RenderService"}));
		EXPECT_EQ(Descriptor.macaddress(), "device-7");
		EXPECT_EQ(Descriptor.batterylevel(), 0.0f);
		EXPECT_EQ(Log.CountContaining(*FString::Printf(TEXT("Registration: WFN found on: 127.0.0.1:%d"), Server.GetPort())), 1);
	}
}

TEST_F(Registration, KeepAliveWritesOneListAtTheStartAndOnePerQuery)
{
	FFakeRegistrationServer Server;
	const std::unique_ptr<RegistrationClient> Client = MakeClient(ConfiguredFor(Server));
	Client->Start();
	ASSERT_TRUE(Server.WaitForLists(1));
	for (int Query = 1; Query <= 3; ++Query)
	{
		Server.SendIsAliveQuery();
		ASSERT_TRUE(Server.WaitForLists(size_t(1 + Query)));
	}
	// Each query is sent once the answer to the one before is in; the server reads every list the
	// client writes, so an extra list shows up as a second list behind the same number of queries.
	Client->Stop();
	EXPECT_EQ(Server.GetQueriesBeforeEachList(), (std::vector<int>{0, 1, 2, 3}));
	EXPECT_EQ(Server.GetLists().size(), 4u);
	EXPECT_EQ(Server.GetRegisterStreams(), 1);
}

TEST_F(Registration, ReRegistersWhenTheKeepAliveStreamEnds)
{
	struct FRow
	{
		const char* What;
		bool bRestart;
		const TCHAR* EndLine;
	};
	const FRow Rows[] = {
		{"the server ends the keep-alive stream", false, TEXT("Registration: Keep alive loop completed successfully.")},
		{"the server goes away and comes back", true, TEXT("Registration: Keep alive loop completed with")},
	};
	for (const FRow& Row : Rows)
	{
		SCOPED_TRACE(Row.What);
		Log.Clear();
		FFakeRegistrationServer Server;
		const std::unique_ptr<RegistrationClient> Client = MakeClient(ConfiguredFor(Server));
		Client->Start();
		ASSERT_TRUE(Server.WaitForLists(1));
		ASSERT_TRUE(Server.WaitForStreams(1, 1));
		if (Row.bRestart)
		{
			ASSERT_TRUE(Server.Restart());
		}
		else
		{
			Server.EndRegisterStream();
		}
		ASSERT_TRUE(Server.WaitForLists(2));
		ASSERT_TRUE(Server.WaitForStreams(2, 2));
		EXPECT_GE(Log.CountContaining(Row.EndLine), 1);
		EXPECT_GE(Log.CountContaining(TEXT("Disconnected from WFN, trying to reconnect...")), 1);
		EXPECT_EQ(Server.GetLists().back().components(0).port(), 4567);
		// The new streams work: the new keep-alive stream answers queries.
		ASSERT_TRUE(Server.WaitForOpenStreams(1, 1));
		const size_t Before = Server.GetLists().size();
		Server.SendIsAliveQuery();
		EXPECT_TRUE(Server.WaitForLists(Before + 1));
	}
}

TEST_F(Registration, TheEndOfTheListenStreamRenewsBothCalls)
{
	FFakeRegistrationServer Server;
	const std::unique_ptr<RegistrationClient> Client = MakeClient(ConfiguredFor(Server));
	Client->Start();
	ASSERT_TRUE(Server.WaitForLists(1));
	ASSERT_TRUE(Server.WaitForOpenStreams(1, 1));
	Server.EndListenStream();
	ASSERT_TRUE(WaitForLog(Log, TEXT("Registration: ListenToComponentLoop completed successfully.")));
	// A registration that follows no component list is of no use: both calls are made again.
	ASSERT_TRUE(Server.WaitForStreams(2, 2));
	ASSERT_TRUE(Server.WaitForOpenStreams(1, 1));
	EXPECT_GE(Log.CountContaining(TEXT("Disconnected from WFN, trying to reconnect...")), 1);
	Noxa::ComponentsChanged Added;
	Added.set_type(Noxa::ComponentAdded);
	Added.add_components()->set_id("late");
	std::atomic<int> Heard{0};
	Client->OnComponentAdded.Subscribe([&Heard](const Noxa::ComponentDescriptor&) { ++Heard; });
	Server.SendComponentsChanged(Added);
	EXPECT_TRUE(WaitForLog(Log, TEXT("Registration: Component added: ")));
	Client->Stop();
	EXPECT_EQ(Heard.load(), 1) << "the new component list is followed";
}

TEST_F(Registration, ALateSubscriberHearsTheComponentsListedNow)
{
	FFakeRegistrationServer Server;
	Noxa::ComponentDescriptor Capture;
	Capture.set_id("capture");
	Capture.set_name("capture");
	Capture.set_ip("127.0.0.1");
	Capture.set_port(7000);
	Capture.set_type(Noxa::ZLRComponent);
	Noxa::ComponentDescriptor Headset = Capture;
	Headset.set_id("headset");
	Headset.set_name("headset");
	Headset.set_type(Noxa::KTBComponent);
	Server.List(Capture);
	Server.List(Headset);
	FRecorder Early, Late, LateRemoved;
	const std::unique_ptr<RegistrationClient> Client = MakeClient(ConfiguredFor(Server));
	Client->OnComponentAdded.Subscribe(Early.Callback());
	Client->Start();
	ASSERT_TRUE(WaitForLog(Log, TEXT("Registration: Component added: "), 2));
	Server.Unlist("headset");
	ASSERT_TRUE(WaitForLog(Log, TEXT("Registration: Component removed: ")));

	const FComponentSubscription Subscription = Client->SubscribeToComponents(Late.Callback(), LateRemoved.Callback());
	EXPECT_EQ(Late.Get(), (std::vector<std::string>{"capture"})) << "what is listed now, at once";
	EXPECT_TRUE(LateRemoved.Get().empty());
	EXPECT_EQ(Early.Get(), (std::vector<std::string>{"capture", "headset"})) << "earlier subscribers hear nothing again";

	// A new current state (after a reconnection) replaces what was listed.
	Capture.set_port(7001);
	Server.Unlist("capture");
	Server.List(Capture);
	ASSERT_TRUE(WaitForLog(Log, TEXT("Registration: Component added: "), 3));
	Server.Restart();
	ASSERT_TRUE(Late.WaitFor(3)) << "every reading of the list reaches the subscribers";
	Client->Stop();
	EXPECT_EQ(Log.CountContaining(TEXT("Registration: Component added: ")), 3) << "the same list read again is not logged again";
	const std::vector<Noxa::ComponentDescriptor> Known = Client->GetKnownComponents();
	ASSERT_EQ(Known.size(), 1u);
	EXPECT_EQ(Known[0].port(), 7001);
	EXPECT_TRUE(Client->OnComponentAdded.Unsubscribe(Subscription.Added));
	EXPECT_TRUE(Client->OnComponentRemoved.Unsubscribe(Subscription.Removed));
}

TEST_F(Registration, TheComponentsRememberedForLateSubscribersAreBounded)
{
	FFakeRegistrationServer Server;
	const std::unique_ptr<RegistrationClient> Client = MakeClient(ConfiguredFor(Server));
	Client->Start();
	ASSERT_TRUE(Server.WaitForOpenStreams(1, 1));
	std::atomic<int> Heard{0};
	Client->OnComponentAdded.Subscribe([&Heard](const Noxa::ComponentDescriptor&) { ++Heard; });
	const int Count = RegistrationClient::MaxKnownComponents + 10;
	Noxa::ComponentsChanged Many;
	Many.set_type(Noxa::ComponentAdded);
	for (int Index = 0; Index < Count; ++Index)
	{
		Many.add_components()->set_id("c" + std::to_string(Index));
	}
	// One component larger than all that is remembered.
	Noxa::ComponentsChanged Large;
	Large.set_type(Noxa::ComponentAdded);
	Large.add_components()->set_id(std::string(RegistrationClient::MaxKnownComponentBytes + 1, 'x'));
	Server.SendComponentsChanged(Many);
	Server.SendComponentsChanged(Large);
	ASSERT_TRUE(WaitForLog(Log, TEXT("Registration: Component added: "), Count + 1));
	Client->Stop();
	EXPECT_EQ(Heard.load(), Count + 1) << "every subscriber of now hears of every component";
	EXPECT_EQ(int(Client->GetKnownComponents().size()), RegistrationClient::MaxKnownComponents);
	EXPECT_EQ(Log.CountContaining(TEXT("is not remembered for later subscribers")), 1) << "warned once";
}

TEST_F(Registration, OtherComponentsThatFillTheirRoomLeaveACaptureServerRemembered)
{
	struct FCase
	{
		const char* Name;
		int Count;
		size_t NameBytes;
	};
	// As many other components as are remembered, or one as large as all that is remembered.
	for (const FCase& Case : {FCase{"as many", RegistrationClient::MaxKnownComponents, 1}, FCase{"as large", 1, RegistrationClient::MaxKnownComponentBytes - 16}})
	{
		SCOPED_TRACE(Case.Name);
		FFakeRegistrationServer Server;
		const std::unique_ptr<RegistrationClient> Client = MakeClient(ConfiguredFor(Server));
		Client->Start();
		ASSERT_TRUE(Server.WaitForOpenStreams(1, 1));
		Noxa::ComponentsChanged Listed;
		Listed.set_type(Noxa::ComponentAdded);
		for (int Index = 0; Index < Case.Count; ++Index)
		{
			Noxa::ComponentDescriptor* Other = Listed.add_components();
			Other->set_id("other-" + std::to_string(Index));
			Other->set_name(std::string(Case.NameBytes, 'o'));
			Other->set_type(Noxa::KTBComponent);
		}
		Noxa::ComponentDescriptor* Capture = Listed.add_components();
		Capture->set_id("capture");
		Capture->set_name("capture");
		Capture->set_type(Noxa::ZLRComponent);
		Server.SendComponentsChanged(Listed);
		ASSERT_TRUE(WaitForLog(Log, TEXT("Registration: Component added: capture")));
		FRecorder Late, LateRemoved;
		const FComponentSubscription Subscription = Client->SubscribeToComponents(Late.Callback(), LateRemoved.Callback());
		Client->Stop();
		const std::vector<std::string> Heard = Late.Get();
		EXPECT_NE(std::find(Heard.begin(), Heard.end(), "capture"), Heard.end()) << "a late subscriber does not hear of the capture server";
		Log.Clear();
	}
}

TEST_F(Registration, CurrentStatesOfFortyThousandComponentsReplaceTheRememberedOnes)
{
	FFakeRegistrationServer Server;
	const std::unique_ptr<RegistrationClient> Client = MakeClient(ConfiguredFor(Server));
	Client->Start();
	ASSERT_TRUE(Server.WaitForOpenStreams(1, 1));
	std::atomic<int> Added{0};
	std::atomic<int> Removed{0};
	Client->OnComponentAdded.Subscribe([&Added](const Noxa::ComponentDescriptor&) { ++Added; });
	Client->OnComponentRemoved.Subscribe([&Removed](const Noxa::ComponentDescriptor&) { ++Removed; });
	constexpr int Listed = 40000;
	const auto StateOf = [](const char* Prefix)
	{
		Noxa::ComponentsChanged State;
		State.set_type(Noxa::ComponentCurrentState);
		for (int Index = 0; Index < Listed; ++Index)
		{
			State.add_components()->set_id(Prefix + std::to_string(Index));
		}
		return State;
	};
	const auto WaitForAdded = [&Added](int Count)
	{
		const auto Until = FClock::now() + 60s;
		while (Added.load() < Count && FClock::now() < Until)
		{
			std::this_thread::sleep_for(1ms);
		}
		return Added.load() >= Count;
	};
	// The second current state names none of the first: every remembered component is removed.
	const std::string Prefixes[] = {"first-", "second-"};
	for (int State = 0; State < 2; ++State)
	{
		const Noxa::ComponentsChanged Changed = StateOf(Prefixes[State].c_str());
		const auto Sent = FClock::now();
		Server.SendComponentsChanged(Changed);
		ASSERT_TRUE(WaitForAdded((State + 1) * Listed));
		std::printf("[ registration ] current state of %d components (%s) handled in %.3f s\n", Listed, State == 0 ? "all new" : "none known",
			std::chrono::duration<double>(FClock::now() - Sent).count());
	}
	EXPECT_EQ(Removed.load(), RegistrationClient::MaxKnownComponents);

	// A removal in the middle of the remembered list, then a change of a component listed after it.
	Noxa::ComponentsChanged Gone;
	Gone.set_type(Noxa::ComponentRemoved);
	Gone.add_components()->set_id("second-10");
	Noxa::ComponentsChanged Renamed;
	Renamed.set_type(Noxa::ComponentAdded);
	Noxa::ComponentDescriptor* Later = Renamed.add_components();
	Later->set_id("second-200");
	Later->set_name("renamed");
	Server.SendComponentsChanged(Gone);
	Server.SendComponentsChanged(Renamed);
	ASSERT_TRUE(WaitForAdded(2 * Listed + 1));
	Client->Stop();
	const std::vector<Noxa::ComponentDescriptor> Known = Client->GetKnownComponents();
	ASSERT_EQ(int(Known.size()), RegistrationClient::MaxKnownComponents - 1);
	for (int Index = 0; Index < int(Known.size()); ++Index)
	{
		const int Id = Index < 10 ? Index : Index + 1;
		ASSERT_EQ(Known[size_t(Index)].id(), "second-" + std::to_string(Id)) << "the order they came in is kept";
	}
	EXPECT_EQ(Known[199].name(), "renamed");
	EXPECT_EQ(Known[198].name(), "");
}

// Component list

TEST_F(Registration, ComponentChangesReachTheSubscribedCallbacks)
{
	FFakeRegistrationServer Server;
	// Declared before the client, so that they outlive its listen thread.
	FRecorder AddedFirst, AddedSecond, Removed, Withdrawn;
	const std::unique_ptr<RegistrationClient> Client = MakeClient(ConfiguredFor(Server));
	Client->OnComponentAdded.Subscribe(AddedFirst.Callback());
	const ComponentEvent::SubscriptionHandle WithdrawnAdded = Client->OnComponentAdded.Subscribe(Withdrawn.Callback());
	Client->OnComponentAdded.Subscribe(AddedSecond.Callback());
	Client->OnComponentRemoved.Subscribe(Removed.Callback());
	const ComponentEvent::SubscriptionHandle WithdrawnRemoved = Client->OnComponentRemoved.Subscribe(Withdrawn.Callback());
	EXPECT_TRUE(Client->OnComponentAdded.Unsubscribe(WithdrawnAdded));
	EXPECT_TRUE(Client->OnComponentRemoved.Unsubscribe(WithdrawnRemoved));
	EXPECT_FALSE(Client->OnComponentRemoved.Unsubscribe(WithdrawnRemoved)) << "a handle withdraws once";

	Client->Start();
	ASSERT_TRUE(Server.WaitForOpenStreams(1, 1));
	Server.SendComponentsChanged(Change(Noxa::ComponentCurrentState, {"a", "b", "c"}));
	Server.SendComponentsChanged(Change(Noxa::ComponentAdded, {"d"}));
	Server.SendComponentsChanged(Change(7, {"other"}));
	Server.SendComponentsChanged(Change(Noxa::ComponentRemoved, {"b", "c"}));
	ASSERT_TRUE(Removed.WaitFor(2));
	ASSERT_TRUE(AddedSecond.WaitFor(4));

	const std::vector<std::string> AddedNames{"a", "b", "c", "d"};
	EXPECT_EQ(AddedFirst.Get(), AddedNames);
	EXPECT_EQ(AddedSecond.Get(), AddedNames);
	EXPECT_EQ(Removed.Get(), (std::vector<std::string>{"b", "c"}));
	EXPECT_TRUE(Withdrawn.Get().empty());
	EXPECT_EQ(Log.CountContaining(TEXT("Registration: Component added: ")), 4);
	EXPECT_EQ(Log.CountContaining(TEXT("Registration: Component added: a at 10.0.0.1@100")), 1);
	EXPECT_EQ(Log.CountContaining(TEXT("Registration: Component removed: ")), 2);
	EXPECT_EQ(Log.CountContaining(TEXT("Component added: other")), 0);
}

TEST_F(Registration, ANewCurrentStateRemovesWhatItNoLongerLists)
{
	FFakeRegistrationServer Server;
	// Two components share a name: only their ids tell them apart.
	const std::pair<const char*, const char*> Components[] = {{"a", "a"}, {"b", "b"}, {"c", "c"}, {"twin-1", "twin"}, {"twin-2", "twin"}};
	for (const auto& [Id, Name] : Components)
	{
		Noxa::ComponentDescriptor Listed = Component(Name);
		Listed.set_id(Id);
		Server.List(Listed);
	}
	FRecorder Added, Removed;
	const std::unique_ptr<RegistrationClient> Client = MakeClient(ConfiguredFor(Server));
	Client->OnComponentAdded.Subscribe(Added.Callback());
	Client->OnComponentRemoved.Subscribe(Removed.Callback());
	Client->Start();
	ASSERT_TRUE(Added.WaitFor(5));

	// The registration server comes back without b, c and the second twin.
	Server.Stop();
	Server.Unlist("b");
	Server.Unlist("c");
	Server.Unlist("twin-2");
	ASSERT_TRUE(Server.Restart());
	ASSERT_TRUE(Added.WaitFor(7));
	ASSERT_TRUE(Removed.WaitFor(3));
	Client->Stop();
	EXPECT_EQ(Removed.Get(), (std::vector<std::string>{"b", "c", "twin"}));
	EXPECT_EQ(Added.Get(), (std::vector<std::string>{"a", "b", "c", "twin", "twin", "a", "twin"})) << "what it still lists is reported as before";
	EXPECT_EQ(Log.CountContaining(TEXT("Registration: Component removed: b at 10.0.0.1@100")), 1);
	const std::vector<Noxa::ComponentDescriptor> Known = Client->GetKnownComponents();
	ASSERT_EQ(Known.size(), 2u);
	EXPECT_EQ(Known[0].id(), "a");
	EXPECT_EQ(Known[1].id(), "twin-1");
}

TEST_F(Registration, PeerNamesAndAddressesAreLoggedEscapedAndBounded)
{
	struct FRow
	{
		std::string Name;
		std::string Ip;
		const TCHAR* LoggedName;
		const TCHAR* LoggedIp;
	};
	const FRow Rows[] = {
		{"cam\n\"1\"\\", "10.0.0.1", TEXT("cam\\x0A\\\"1\\\"\\\\"), TEXT("10.0.0.1")},
		{std::string(70, 'n'), "10.0.0.1\x1b[2J", TEXT("nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn..."), TEXT("10.0.0.1\\x1B[2J")},
		{"Zo\xC3\xAB", std::string("::1\0x", 5), TEXT("Zo\\xC3\\xAB"), TEXT("::1\\x00x")},
		{"del\x7F", "10.0.0.1\x7F", TEXT("del\\x7F"), TEXT("10.0.0.1\\x7F")},
	};
	FFakeRegistrationServer Server;
	// Declared before the client, so that they outlive its listen thread.
	FRecorder Added, Removed;
	const std::unique_ptr<RegistrationClient> Client = MakeClient(ConfiguredFor(Server));
	Client->OnComponentAdded.Subscribe(Added.Callback());
	Client->OnComponentRemoved.Subscribe(Removed.Callback());
	Client->Start();
	ASSERT_TRUE(Server.WaitForOpenStreams(1, 1));
	for (const Noxa::ComponentChangedType Type : {Noxa::ComponentAdded, Noxa::ComponentRemoved})
	{
		Noxa::ComponentsChanged Changed;
		Changed.set_type(Type);
		for (const FRow& Row : Rows)
		{
			Noxa::ComponentDescriptor* Descriptor = Changed.add_components();
			Descriptor->set_id(Row.Name);
			Descriptor->set_name(Row.Name);
			Descriptor->set_ip(Row.Ip);
			Descriptor->set_port(100);
		}
		Server.SendComponentsChanged(Changed);
	}
	ASSERT_TRUE(Removed.WaitFor(std::size(Rows)));
	ASSERT_TRUE(Added.WaitFor(std::size(Rows)));

	std::vector<std::string> Names;
	for (const FRow& Row : Rows)
	{
		SCOPED_TRACE(TCHAR_TO_UTF8(Row.LoggedName));
		Names.push_back(Row.Name);
		for (const TCHAR* Kind : {TEXT("added"), TEXT("removed")})
		{
			const FString Line = FString::Printf(TEXT("]: Registration: Component %s: %s at %s@100"), Kind, Row.LoggedName, Row.LoggedIp);
			EXPECT_EQ(CountLinesEndingWith(Log, Line), 1) << TCHAR_TO_UTF8(*Line);
		}
	}
	// The callbacks still get the descriptors as they came.
	EXPECT_EQ(Added.Get(), Names);
	EXPECT_EQ(Removed.Get(), Names);
}

TEST_F(Registration, WithdrawingWaitsOutARunningDelivery)
{
	FFakeRegistrationServer Server;
	// Declared before the client, so that they outlive its listen thread.
	std::mutex Mutex;
	std::condition_variable Changed;
	bool bInCallback = false;
	bool bRelease = false;
	std::atomic<int> CallsAfterWithdrawal{0};
	std::atomic<int> Inside{0};
	std::atomic<int> InsideWhenWithdrawn{-1};
	std::atomic<bool> bWithdrawn{false};
	const std::unique_ptr<RegistrationClient> Client = MakeClient(ConfiguredFor(Server));
	const ComponentEvent::SubscriptionHandle Handle = Client->OnComponentAdded.Subscribe(
		[&](const Noxa::ComponentDescriptor&)
		{
			++Inside;
			if (bWithdrawn.load())
			{
				++CallsAfterWithdrawal;
			}
			std::unique_lock<std::mutex> Lock(Mutex);
			bInCallback = true;
			Changed.notify_all();
			Changed.wait_for(Lock, 30s, [&] { return bRelease; });
			--Inside;
		});
	Client->Start();
	ASSERT_TRUE(Server.WaitForOpenStreams(1, 1));
	Server.SendComponentsChanged(Change(Noxa::ComponentAdded, {"a", "b"}));
	{
		std::unique_lock<std::mutex> Lock(Mutex);
		ASSERT_TRUE(Changed.wait_for(Lock, 30s, [&] { return bInCallback; }));
	}
	// Withdraw from another thread while the delivery of "a" runs; release the callback later.
	std::thread Withdrawer(
		[&]
		{
			Client->OnComponentAdded.Unsubscribe(Handle);
			InsideWhenWithdrawn = Inside.load();
			bWithdrawn = true;
		});
	// Not an assertion: gives the withdrawal time to block on the running delivery.
	std::this_thread::sleep_for(50ms);
	{
		std::lock_guard<std::mutex> Lock(Mutex);
		bRelease = true;
	}
	Changed.notify_all();
	Withdrawer.join();
	ASSERT_TRUE(WaitForLog(Log, TEXT("Registration: Component added: b at")));
	Client->Stop();
	EXPECT_EQ(CallsAfterWithdrawal.load(), 0);
	EXPECT_EQ(InsideWhenWithdrawn.load(), 0) << "the withdrawal returned while the callback ran";
}

TEST_F(Registration, AComponentLeftOutOfANewCurrentStateIsNoLongerListed)
{
	// The registration server restarts and lists only what it knows then, with no removal message.
	FFakeRegistrationServer Server;
	Noxa::ComponentDescriptor Kept = Component("kept");
	Kept.set_id("kept");
	Noxa::ComponentDescriptor Dropped = Component("dropped");
	Dropped.set_id("dropped");
	Server.List(Kept);
	Server.List(Dropped);
	// Declared before the client, so that they outlive its listen thread.
	FRecorder Early, Late, LateRemoved;
	const std::unique_ptr<RegistrationClient> Client = MakeClient(ConfiguredFor(Server));
	Client->OnComponentAdded.Subscribe(Early.Callback());
	Client->Start();
	ASSERT_TRUE(Early.WaitFor(2));
	Server.Stop();
	Server.Unlist("dropped");
	ASSERT_TRUE(Server.Restart());
	ASSERT_TRUE(Early.WaitFor(3)) << "the new current state";

	const FComponentSubscription Subscription = Client->SubscribeToComponents(Late.Callback(), LateRemoved.Callback());
	Client->Stop();
	EXPECT_EQ(Late.Get(), (std::vector<std::string>{"kept"})) << "a subscriber that comes later hears only what is listed now";
	const std::vector<Noxa::ComponentDescriptor> Known = Client->GetKnownComponents();
	ASSERT_EQ(Known.size(), 1u);
	EXPECT_EQ(Known[0].id(), "kept");
	EXPECT_TRUE(Client->OnComponentAdded.Unsubscribe(Subscription.Added));
	EXPECT_TRUE(Client->OnComponentRemoved.Unsubscribe(Subscription.Removed));
}

// Discovery

TEST_F(Registration, DiscoveryTakesTheAnswerOfTheFirstAnsweringAdapter)
{
	struct FRow
	{
		const char* What;
		const TCHAR* FirstAdapter;
		const TCHAR* SecondAdapter;
		const TCHAR* ServiceLocalIp;
		const char* AnsweredAdapter;
		const TCHAR* EffectiveIp;
		size_t Datagrams;
	};
	const FRow Rows[] = {
		{"one adapter answered", TEXT("127.0.0.2"), nullptr, TEXT(""), "127.0.0.2", TEXT("127.0.0.2"), 1},
		{"the first adapter unanswered", TEXT("127.0.0.2"), TEXT("127.0.0.3"), TEXT(""), "127.0.0.3", TEXT("127.0.0.3"), 2},
		{"a configured local address wins", TEXT("127.0.0.3"), nullptr, TEXT("127.0.0.9"), "127.0.0.3", TEXT("127.0.0.9"), 1},
	};
	for (const FRow& Row : Rows)
	{
		SCOPED_TRACE(Row.What);
		TArray<FString> Adapters;
		Adapters.Add(Row.FirstAdapter);
		if (Row.SecondAdapter)
		{
			Adapters.Add(Row.SecondAdapter);
		}
		ASSERT_TRUE(FSocketTestHooks::SetLocalAdapterAddresses(Adapters));
		FDiscoveryResponder Responder("1501", {Row.AnsweredAdapter});
		FClientSettings Settings;
		Settings.DiscoveryPort = Responder.GetPort();
		Settings.ServiceLocalIp = Row.ServiceLocalIp;
		const std::unique_ptr<RegistrationClient> Client = MakeClient(Settings);

		// An unanswered adapter costs its whole time-out, so only the row with one keeps it short;
		// elsewhere the time-out only bounds a lost answer.
		const int32 TimeoutMs = Row.Datagrams > 1 ? 250 : 20000;
		const auto Started = FClock::now();
		EXPECT_EQ(Client->DiscoverOnce(TimeoutMs), TEXT("127.0.0.1:1501"));
		const auto Elapsed = FClock::now() - Started;
		if (Row.Datagrams > 1)
		{
			EXPECT_GE(Elapsed, 250ms) << "the unanswered adapter waits its time-out";
		}
		EXPECT_EQ(Client->GetDiscoveredLocalIp(), FString(UTF8_TO_TCHAR(Row.AnsweredAdapter)));
		EXPECT_EQ(Client->GetEffectiveLocalIp(), Row.EffectiveIp);
		const std::vector<FDiscoveryResponder::FDatagram> Datagrams = Responder.GetDatagrams();
		ASSERT_EQ(Datagrams.size(), Row.Datagrams);
		for (const FDiscoveryResponder::FDatagram& Datagram : Datagrams)
		{
			EXPECT_EQ(Datagram.Payload, "1.0.0");
		}
		EXPECT_EQ(Datagrams.back().SourceIp, Row.AnsweredAdapter);
	}
}

TEST_F(Registration, AnswersThatAreNotAPortAreIgnored)
{
	struct FRow
	{
		std::string Answer;
		const TCHAR* Endpoint;
	};
	const FRow Rows[] = {
		{"1501", TEXT("127.0.0.1:1501")},
		{std::string("1501\0\0", 6), TEXT("127.0.0.1:1501")},
		{std::string("1501\0xy", 7), TEXT("127.0.0.1:1501")},
		{std::string("\0" "1501", 5), TEXT("")},
		{"1501\r\n", TEXT("127.0.0.1:1501")},
		{"65535", TEXT("127.0.0.1:65535")},
		{"", TEXT("")},
		{"0", TEXT("")},
		{"65536", TEXT("")},
		{"-1", TEXT("")},
		{" 1501", TEXT("")},
		{"1501x", TEXT("")},
		{"15\n01", TEXT("")},
		{"127.0.0.1:1501", TEXT("")},
		{"evil.example:80/x", TEXT("")},
		{std::string(1024, '7'), TEXT("")},
	};
	ASSERT_TRUE(FSocketTestHooks::SetLocalAdapterAddresses({TEXT("127.0.0.2")}));
	for (const FRow& Row : Rows)
	{
		SCOPED_TRACE(Row.Answer.substr(0, 20));
		Log.Clear();
		FDiscoveryResponder Responder(Row.Answer, {"127.0.0.2"});
		FClientSettings Settings;
		Settings.DiscoveryPort = Responder.GetPort();
		const std::unique_ptr<RegistrationClient> Client = MakeClient(Settings);
		EXPECT_EQ(Client->DiscoverOnce(20000), Row.Endpoint);
		const bool bIgnored = FString(Row.Endpoint).IsEmpty();
		EXPECT_EQ(Log.CountContaining(TEXT("Registration: Warning: Ignoring the discovery answer from 127.0.0.1:")), bIgnored ? 1 : 0);
		if (bIgnored)
		{
			EXPECT_TRUE(Client->GetDiscoveredLocalIp().IsEmpty());
		}
	}
	// The ignored text is shown escaped and cut.
	EXPECT_EQ(EscapeForLog(std::string("a\"\\\x01\xff", 5)), TEXT("a\\\"\\\\\\x01\\xFF"));
	EXPECT_EQ(EscapeForLog(std::string(100, 'x'), 4), TEXT("xxxx..."));
}

TEST_F(Registration, VerboseLinesOnlyWhileTheSwitchIsOn)
{
	ASSERT_TRUE(FSocketTestHooks::SetLocalAdapterAddresses({TEXT("127.0.0.2")}));
	FDiscoveryResponder Responder("1501", {"127.0.0.2"});
	FClientSettings Settings;
	Settings.DiscoveryPort = Responder.GetPort();
	const std::unique_ptr<RegistrationClient> Client = MakeClient(Settings);
	const TSharedPtr<std::atomic<bool>, ESPMode::ThreadSafe> Switch = MakeShared<std::atomic<bool>, ESPMode::ThreadSafe>(false);

	// No switch, then the switch off, on and off again: read at every line.
	for (const int32 Step : {0, 1, 2, 3})
	{
		SCOPED_TRACE(Step);
		if (Step == 1)
		{
			Client->SetVerboseSwitch(Switch);
		}
		Switch->store(Step == 2);
		Log.Clear();
		ASSERT_EQ(Client->DiscoverOnce(20000), TEXT("127.0.0.1:1501"));
		const FString BroadcastLine = FString::Printf(TEXT("Broadcast Address: 127.0.0.1:%d"), Responder.GetPort());
		// Told at the first pass only: the address stays the same.
		EXPECT_EQ(Log.CountContaining(*BroadcastLine, FName(TEXT("LogTemp"))), Step == 0 ? 1 : 0);
		if (Step != 2)
		{
			EXPECT_EQ(CountDiscoveryVerboseLines(Log), 0);
			continue;
		}
		const FString Expected[] = {
			FString::Printf(TEXT("Discovering server on port: %d started..."), Responder.GetPort()),
			TEXT("Broadcasting version: \"1.0.0\" to the server from interface: 127.0.0.2"),
			TEXT("Sent 5 bytes from interface: 127.0.0.2"),
			TEXT("Local IP Address used by the socket to find WFN: 127.0.0.2"),
			TEXT("Discovery server sent 4 bytes from IP: 127.0.0.1:"),
		};
		for (const FString& Line : Expected)
		{
			EXPECT_EQ(Log.CountContaining(*Line), 1) << TCHAR_TO_UTF8(*Line);
		}
		EXPECT_EQ(CountDiscoveryVerboseLines(Log), 5);
	}
}

TEST_F(Registration, DiscoveryLeadsTheClientToTheServer)
{
	FFakeRegistrationServer Server;
	ASSERT_TRUE(FSocketTestHooks::SetLocalAdapterAddresses({TEXT("127.0.0.2"), TEXT("127.0.0.3")}));
	FDiscoveryResponder Responder(std::to_string(Server.GetPort()), {"127.0.0.3"});
	FClientSettings Settings;
	Settings.DiscoveryPort = Responder.GetPort();
	const std::unique_ptr<RegistrationClient> Client = MakeClient(Settings);
	Client->Start();
	ASSERT_TRUE(Server.WaitForLists(1));
	EXPECT_EQ(Client->GetEndpoint(), FString::Printf(TEXT("127.0.0.1:%d"), Server.GetPort()));
	EXPECT_EQ(Log.CountContaining(TEXT("Registration: Searching for WFN on discovery port: ")), 1);
	// The route to the server then decides the announced address.
	EXPECT_EQ(Server.GetLists()[0].components(0).ip(), "127.0.0.1");
}

TEST_F(Registration, TheSearchWaitsAQuarterSecondPerAdapterAndASecondBetweenPasses)
{
	// Measured on the client's own search, started by Start: an adapter that gets no answer is given
	// its time-out before the next adapter sends, and a pass without an answer is followed by a pause.
	ASSERT_TRUE(FSocketTestHooks::SetLocalAdapterAddresses({TEXT("127.0.0.2"), TEXT("127.0.0.3")}));
	FDiscoveryResponder Silent("1501", {});
	FClientSettings Settings;
	Settings.DiscoveryPort = Silent.GetPort();
	const std::unique_ptr<RegistrationClient> Client = MakeClient(Settings);
	Client->Start();
	ASSERT_TRUE(Silent.WaitForDatagrams(3));
	Client->Stop();

	const std::vector<FDiscoveryResponder::FDatagram> Datagrams = Silent.GetDatagrams();
	EXPECT_EQ(Datagrams[0].SourceIp, "127.0.0.2");
	EXPECT_EQ(Datagrams[1].SourceIp, "127.0.0.3");
	EXPECT_EQ(Datagrams[2].SourceIp, "127.0.0.2");
	const auto OneTimeOut = Datagrams[1].Received - Datagrams[0].Received;
	const auto TimeOutAndPause = Datagrams[2].Received - Datagrams[1].Received;
	// The lower bounds leave room for the responder's own scheduling; the upper ones only catch a hang.
	EXPECT_GE(OneTimeOut, 200ms);
	EXPECT_LT(OneTimeOut, 10s);
	EXPECT_GE(TimeOutAndPause, 1150ms);
	EXPECT_LT(TimeOutAndPause, 10s);
	// A search that goes on tells the address it broadcasts to once, not at every pass.
	EXPECT_EQ(Log.CountContaining(TEXT("Broadcast Address:"), FName(TEXT("LogTemp"))), 1);
}

TEST_F(Registration, AConfiguredAddressSendsNoDatagram)
{
	FFakeRegistrationServer Server;
	FDiscoveryResponder Responder("1501", {"127.0.0.1"});
	FClientSettings Settings = ConfiguredFor(Server);
	Settings.DiscoveryPort = Responder.GetPort();
	const int64 SendsBefore = FSocketTestHooks::GetSystemSendCount();
	const std::unique_ptr<RegistrationClient> Client = MakeClient(Settings);
	Client->Start();
	ASSERT_TRUE(Server.WaitForLists(1));
	Client->Stop();
	EXPECT_EQ(FSocketTestHooks::GetSystemSendCount(), SendsBefore);
	EXPECT_TRUE(Responder.GetDatagrams().empty());
	EXPECT_EQ(Log.CountContaining(TEXT("Broadcast Address:")), 0);
	EXPECT_EQ(Log.CountContaining(TEXT("Searching for WFN")), 0);
}

TEST_F(Registration, EndpointsThatAreNotAnAddressAndAPortAreRefused)
{
	struct FRow
	{
		const TCHAR* Host;
		int32 Port;
		const char* Target;
	};
	const FRow Rows[] = {
		{TEXT("127.0.0.1"), 1501, "ipv4:127.0.0.1:1501"},
		{TEXT("::1"), 1501, "ipv6:[::1]:1501"},
		{TEXT("[fe80::1:2]"), 80, "ipv6:[fe80::1:2]:80"},
		{TEXT("::ffff:10.0.0.1"), 9, "ipv6:[::ffff:10.0.0.1]:9"},
		{TEXT("wfn-host.local"), 65535, "dns:///wfn-host.local:65535"},
		{TEXT("127.0.0.1"), 0, ""},
		{TEXT("127.0.0.1"), 65536, ""},
		{TEXT(""), 1501, ""},
		{TEXT("256.0.0.1"), 1501, ""},
		{TEXT("1.2.3"), 1501, ""},
		// A leading zero reads as octal to some resolvers: 010 would be 8.
		{TEXT("010.0.0.1"), 1501, ""},
		{TEXT("::ffff:10.0.0.01"), 1501, ""},
		{TEXT("unix:/tmp/socket"), 1501, ""},
		{TEXT("host/path"), 1501, ""},
		{TEXT("a..b"), 1501, ""},
		{TEXT("-host"), 1501, ""},
		{TEXT("1::2::3"), 1501, ""},
		{TEXT("fe80::1%eth0"), 1501, ""},
		{TEXT("host:1501"), 1501, ""},
	};
	for (const FRow& Row : Rows)
	{
		SCOPED_TRACE(TCHAR_TO_UTF8(Row.Host));
		std::string Target = "stale";
		EXPECT_EQ(MakeChannelTarget(Row.Host, Row.Port, Target), *Row.Target != 0);
		EXPECT_EQ(Target, Row.Target);
	}

	// A configured endpoint that is not one is logged and never dialled.
	FClientSettings Settings;
	Settings.WfnIp = TEXT("unix:/tmp/x");
	Settings.WfnRegistrationPort = TEXT("1501");
	const std::unique_ptr<RegistrationClient> Client = MakeClient(Settings);
	Client->Start();
	EXPECT_TRUE(WaitForLog(Log, TEXT("Registration: Error: Ignoring the WFN endpoint \"unix:/tmp/x:1501\"")));
	Client->Stop();
	EXPECT_EQ(Log.CountContaining(TEXT("Registration: WFN found on:")), 0);
	EXPECT_EQ(Log.CountContaining(TEXT("Keep alive loop started")), 0);
}

// Local address and device id

TEST(ChannelTargets, EndpointTextsSplitAtTheirLastColon)
{
	const std::pair<const TCHAR*, const char*> Rows[] = {
		{TEXT("127.0.0.1:4321"), "ipv4:127.0.0.1:4321"},
		{TEXT("[::1]:4321"), "ipv6:[::1]:4321"},
		{TEXT("capture.local:80"), "dns:///capture.local:80"},
		{TEXT("127.0.0.1"), ""},
		{TEXT("127.0.0.1:"), ""},
		{TEXT("127.0.0.1:0"), ""},
		{TEXT(":4321"), ""},
		{TEXT("unix:/tmp/socket:4321"), ""},
		{TEXT("::1:4321"), "ipv6:[::1]:4321"},
	};
	for (const auto& [Endpoint, Expected] : Rows)
	{
		SCOPED_TRACE(TCHAR_TO_UTF8(Endpoint));
		std::string Target = "stale";
		EXPECT_EQ(MakeEndpointChannelTarget(Endpoint, Target), *Expected != 0);
		EXPECT_EQ(Target, Expected);
	}

	// Peer text with an embedded NUL is read whole: cut at the NUL it would name another host or port.
	const auto Bytes = [](const auto& Literal) { return std::string(Literal, sizeof(Literal) - 1); };
	for (const std::string& Endpoint : {Bytes("1.2.3.4\0x:80"), Bytes("host:80\0x")})
	{
		std::string Target = "stale";
		EXPECT_FALSE(MakeEndpointChannelTarget(FromUtf8(Endpoint), Target)) << Endpoint.size();
		EXPECT_EQ(Target, "");
	}
	int32 Port = 0;
	EXPECT_FALSE(ParsePortText(FromUtf8(Bytes("80\0x")), Port));
	std::string Target;
	EXPECT_FALSE(MakeEndpointChannelTarget(MakeEndpointText(Bytes("capture:80\0"), 5), Target))
		<< "an announced address cut at its NUL would dial port 80 instead of 5";
}

TEST_F(Registration, LocalAddressForATarget)
{
	const std::unique_ptr<RegistrationClient> Client = MakeClient(FClientSettings());
	EXPECT_EQ(Client->GetLocalIpForTarget(TEXT("127.0.0.1"), 1501, 1024), TEXT("127.0.0.1"));
	Log.Clear();
	EXPECT_EQ(Client->GetLocalIpForTarget(TEXT("not-an-address"), 1501, 1024), TEXT(""));
	EXPECT_EQ(Log.CountContaining(TEXT("Invalid target IP address"), FName(TEXT("LogTemp"))), 1);
}

TEST_F(Registration, DeviceIdOrderOfPreference)
{
	struct FRow
	{
		const TCHAR* Override;
		const TCHAR* Device;
		const TCHAR* Advertising;
		const TCHAR* OperatingSystem;
		const TCHAR* Expected;
		int32 Warnings;
	};
	const FRow Rows[] = {
		{TEXT("override"), TEXT("device"), TEXT("ad"), TEXT("os"), TEXT("override"), 0},
		{TEXT(""), TEXT("device"), TEXT("ad"), TEXT("os"), TEXT("device"), 0},
		{TEXT(""), TEXT(""), TEXT("ad"), TEXT("os"), TEXT("ad"), 1},
		{TEXT(""), TEXT(""), TEXT(""), TEXT("os"), TEXT("os"), 2},
		{TEXT(""), TEXT(""), TEXT(""), TEXT(""), TEXT(""), 3},
	};
	for (const FRow& Row : Rows)
	{
		SCOPED_TRACE(TCHAR_TO_UTF8(Row.Expected));
		FPlatformMisc::SetDeviceId(Row.Device);
		FPlatformMisc::SetUniqueAdvertisingId(Row.Advertising);
		FPlatformMisc::SetOperatingSystemId(Row.OperatingSystem);
		FClientSettings Settings;
		Settings.OverrideDeviceId = Row.Override;
		const std::unique_ptr<RegistrationClient> Client = MakeClient(Settings);
		Log.Clear();
		EXPECT_EQ(Client->GetDeviceId(), Row.Expected);
		EXPECT_EQ(Log.CountContaining(TEXT("Warning: FPlatformMisc::")), Row.Warnings);
		EXPECT_EQ(Log.CountContaining(TEXT("Error: Failed to generate a unique device ID")), Row.Warnings == 3 ? 1 : 0);

		// A found id is kept; an empty one is sought again.
		FPlatformMisc::SetDeviceId(TEXT("later"));
		EXPECT_EQ(Client->GetDeviceId(), *Row.Expected ? Row.Expected : TEXT("later"));
	}
}

TEST_F(Registration, DeviceIdIsSafeFromManyThreads)
{
	FPlatformMisc::SetOperatingSystemId(TEXT("os"));
	const std::unique_ptr<RegistrationClient> Client = MakeClient([] {
		FClientSettings Settings;
		Settings.OverrideDeviceId = TEXT("");
		return Settings;
	}());
	std::vector<std::thread> Threads;
	std::atomic<int> Wrong{0};
	for (int Index = 0; Index < 4; ++Index)
	{
		Threads.emplace_back(
			[&]
			{
				for (int Call = 0; Call < 50; ++Call)
				{
					Wrong += Client->GetDeviceId() == TEXT("os") ? 0 : 1;
				}
			});
	}
	for (std::thread& Thread : Threads)
	{
		Thread.join();
	}
	EXPECT_EQ(Wrong.load(), 0);
	EXPECT_EQ(Log.CountContaining(TEXT("Warning: FPlatformMisc::GetDeviceId() returned an empty string.")), 1);
}

// Start and stop

TEST_F(Registration, StartAndStopTwiceGiveTheirErrors)
{
	FFakeRegistrationServer Server;
	const std::unique_ptr<RegistrationClient> Client = MakeClient(ConfiguredFor(Server));
	Client->Stop();
	EXPECT_EQ(Log.CountContaining(TEXT("Registration: Error: Cannot stop registration client, it is NOT running!")), 1);
	Client->Start();
	Client->Start();
	EXPECT_EQ(Log.CountContaining(TEXT("Registration: Error: Cannot start while running!")), 1);
	ASSERT_TRUE(Server.WaitForLists(1));
	Client->Stop();
	Client->Stop();
	EXPECT_EQ(Log.CountContaining(TEXT("Registration: Error: Cannot stop registration client, it is NOT running!")), 2);
	EXPECT_EQ(Log.CountContaining(TEXT("Registration client stopped successfully!")), 1);
	EXPECT_EQ(Server.GetRegisterStreams(), 1);
}

TEST_F(Registration, TheReconnectionLoopLooksEveryHalfSecond)
{
	// Every keep-alive stream is ended by the server once its first list is in; the client notices
	// at its next look, so the new streams open one look apart.
	FFakeRegistrationServer Server;
	const std::unique_ptr<RegistrationClient> Client = MakeClient(ConfiguredFor(Server));
	Client->Start();
	constexpr int Streams = 4;
	for (int Stream = 1; Stream <= Streams; ++Stream)
	{
		ASSERT_TRUE(Server.WaitForStreams(Stream, Stream));
		if (Stream < Streams)
		{
			Server.EndRegisterStream();
		}
	}
	Client->Stop();

	const std::vector<FFakeRegistrationServer::FClock::time_point> Opened = Server.GetRegisterStreamOpenTimes();
	ASSERT_GE(Opened.size(), size_t(Streams));
	for (int Stream = 1; Stream < Streams; ++Stream)
	{
		SCOPED_TRACE(Stream);
		const auto Between = Opened[Stream] - Opened[Stream - 1];
		// The lower bound leaves room for the varying time a new channel takes to open its call; the
		// upper one only catches a hang.
		EXPECT_GE(Between, 400ms);
		EXPECT_LT(Between, 10s);
	}
}

TEST_F(Registration, AWfnInTroubleIsTriedQuietlyWithGrowingPausesUntilItAnswers)
{
	// A connection that lasts the longest pause ends the outage here, so that the test need not wait out the real time.
	const NoxaTest::FScopedSettleTime ShortSettle(RegistrationClient::LongestReconnectPause);
	FFakeRegistrationServer Server;
	Server.AnswerWith(grpc::Status(grpc::StatusCode::UNAVAILABLE, "under maintenance"));
	const std::unique_ptr<RegistrationClient> Client = MakeClient(ConfiguredFor(Server));
	Client->Start();
	// Refused at about 0, 0.5, 1.5 and 3.5 s. The first refusal is told, with its status; the
	// attempts after it write nothing.
	constexpr int Refused = 4;
	ASSERT_TRUE(Server.WaitForStreams(2, 2));
	// Told by whichever call the refusal ended first (the other one is then cancelled).
	EXPECT_GE(Log.CountContaining(TEXT("Error: under maintenance (14)")), 1);
	EXPECT_EQ(Log.CountContaining(TEXT("Disconnected from WFN, trying to reconnect...")), 1);
	const int32 LinesBefore = Log.Num();
	ASSERT_TRUE(Server.WaitForStreams(Refused, Refused));
	EXPECT_EQ(Log.Num(), LinesBefore) << "the attempts of an outage are quiet";

	Server.AnswerWith(grpc::Status::OK);
	ASSERT_TRUE(Server.WaitForOpenStreams(1, 1));
	ASSERT_TRUE(Server.WaitForLists(1));
	Server.SendIsAliveQuery();
	ASSERT_TRUE(WaitForLog(Log, *FString::Printf(TEXT("Registration: The WFN at 127.0.0.1:%d answers again."), Server.GetPort())));
	// An answer ends the outage and its long pauses: the next end is followed by the first pause.
	const FFakeRegistrationServer::FClock::time_point Ended = FFakeRegistrationServer::FClock::now();
	Server.EndRegisterStream();
	ASSERT_TRUE(Server.WaitForStreams(Refused + 2, Refused + 2));
	Client->Stop();
	EXPECT_EQ(Log.CountContaining(TEXT("answers again")), 1);

	const std::vector<FFakeRegistrationServer::FClock::time_point> Opened = Server.GetRegisterStreamOpenTimes();
	ASSERT_GE(Opened.size(), size_t(Refused + 2));
	// Lower bounds only: a loaded machine makes pauses longer, never shorter.
	const std::chrono::milliseconds Grown[] = {500ms, 1000ms, 2000ms, 4000ms};
	for (int Attempt = 1; Attempt <= Refused; ++Attempt)
	{
		SCOPED_TRACE(Attempt);
		EXPECT_GE(Opened[Attempt] - Opened[Attempt - 1], Grown[Attempt - 1] - 50ms);
	}
	EXPECT_GE(Opened[Refused + 1] - Opened[Refused], 450ms);
	// Measured from the end the test made, so the time the test took to see the answer does not count:
	// a pause still grown from the outage would make this at least 5 s, however idle the machine.
	EXPECT_LT(Opened[Refused + 1] - Ended, 4500ms) << "the pause grown in the outage (5 s) was not reset";
}

namespace
{
	constexpr auto LongestReconnectPause = RegistrationClient::LongestReconnectPause;
	constexpr auto FirstReconnectPause = RegistrationClient::FirstReconnectPause;

	/**
	 * Cuts every pause of the client short until at least Passes connections have been tried: each
	 * try opens at least one of the two calls, and no more than two. False when the tries stop coming.
	 */
	testing::AssertionResult DriveOutage(RegistrationClient& Client, const FFakeRegistrationServer& Server, int Passes)
	{
		const int CallsBefore = Server.GetRegisterStreams() + Server.GetListenStreams();
		const auto Until = FClock::now() + 30s;
		while (Server.GetRegisterStreams() + Server.GetListenStreams() < CallsBefore + 2 * Passes)
		{
			if (FClock::now() > Until)
			{
				return testing::AssertionFailure() << "the connections stopped coming although every pause was cut short";
			}
			Client.RetryNow();
			std::this_thread::sleep_for(2ms);
		}
		return testing::AssertionSuccess();
	}
}

TEST_F(Registration, AWfnWithACallInTroubleIsTriedQuietlyAndLessAndLessOften)
{
	// A connection that lasts the longest pause ends the outage here (longer than any row lets one last).
	const NoxaTest::FScopedSettleTime ShortSettle(RegistrationClient::LongestReconnectPause);
	// Each server answers something on every connection, so that an answer alone would reset the
	// pause; none lets a connection last the longest pause.
	using FTrouble = FFakeRegistrationServer::FTrouble;
	const grpc::Status Refusal(grpc::StatusCode::UNAVAILABLE, "in trouble");
	struct FRow
	{
		const char* What;
		FTrouble Trouble;
	};
	const FRow Rows[] = {
		{"refusing only ListenToComponents", {std::nullopt, Refusal, false, true}},
		{"refusing only Register", {Refusal, std::nullopt, false, true}},
		{"ending both calls at once with OK", {grpc::Status::OK, grpc::Status::OK, false, false}},
		{"answering once and then failing", {Refusal, Refusal, true, false}},
		{"answering once on both calls and failing a second later", {Refusal, Refusal, true, false, 1000ms}},
		{"listing at once and refusing Register a second later, unanswered", {Refusal, std::nullopt, false, true, 1000ms}},
	};
	for (const FRow& Row : Rows)
	{
		SCOPED_TRACE(Row.What);
		Log.Clear();
		FFakeRegistrationServer Server;
		Server.SetTrouble(Row.Trouble);
		const std::unique_ptr<RegistrationClient> Client = MakeClient(ConfiguredFor(Server));
		Client->Start();
		ASSERT_TRUE(WaitForLog(Log, TEXT("Disconnected from WFN, trying to reconnect..."))) << "the outage is told";
		const int32 LinesBefore = Log.Num();
		// Five passes without a lasting answer grow the pause to its longest.
		ASSERT_TRUE(DriveOutage(*Client, Server, 5));
		EXPECT_EQ(Client->GetReconnectPause(), LongestReconnectPause) << "the grown pause is kept";
		EXPECT_EQ(Log.Num(), LinesBefore) << "the attempts of an outage are quiet";
		for (int32 Index = LinesBefore; Index < FMath::Min(Log.Num(), LinesBefore + 5); ++Index)
		{
			ADD_FAILURE() << TCHAR_TO_UTF8(*Log.GetLines()[Index].Message);
		}

		// The server is well again: the device registers again, and a connection that lasts (the
		// longest pause, so told in one row only) ends the outage, once.
		Server.SetTrouble({std::nullopt, std::nullopt, false, true});
		Client->RetryNow();
		ASSERT_TRUE(Server.WaitForOpenStreams(1, 1));
		if (&Row == &Rows[std::size(Rows) - 1])
		{
			ASSERT_TRUE(WaitForLog(Log, *FString::Printf(TEXT("Registration: The WFN at 127.0.0.1:%d answers again."), Server.GetPort())));
			EXPECT_EQ(Client->GetReconnectPause(), FirstReconnectPause);
			EXPECT_EQ(Log.CountContaining(TEXT("answers again")), 1);
		}
		Client->Stop();
		EXPECT_EQ(Log.CountContaining(TEXT("Disconnected from WFN, trying to reconnect...")), 1);
	}
}

TEST_F(Registration, AWfnFailingEveryConnectionSoonAfterTheLongestPauseKeepsTheGrownPause)
{
	using FTrouble = FFakeRegistrationServer::FTrouble;
	const grpc::Status Refusal(grpc::StatusCode::UNAVAILABLE, "in trouble");
	FFakeRegistrationServer Server;
	Server.AnswerWith(Refusal);
	const std::unique_ptr<RegistrationClient> Client = MakeClient(ConfiguredFor(Server));
	Client->Start();
	ASSERT_TRUE(DriveOutage(*Client, Server, 5));
	ASSERT_EQ(Client->GetReconnectPause(), LongestReconnectPause);
	// Now every connection is answered on both calls and fails just after it has lasted the longest
	// pause: not long enough to count as the WFN's return.
	Server.AnswerWith(grpc::Status::OK);
	Server.SetTrouble(FTrouble{Refusal, Refusal, true, false, LongestReconnectPause + 500ms});
	ASSERT_TRUE(DriveOutage(*Client, Server, 2));
	EXPECT_EQ(Client->GetReconnectPause(), LongestReconnectPause) << "the grown pause is kept";
	Client->Stop();
	EXPECT_EQ(Log.CountContaining(TEXT("answers again")), 0);
}

TEST_F(Registration, AListReadAgainAtEveryReconnectionIsNotLoggedAgain)
{
	using FTrouble = FFakeRegistrationServer::FTrouble;
	const auto Named = [](const std::string& Id, int32 Port) {
		Noxa::ComponentDescriptor Listed = Component(Id.c_str());
		Listed.set_id(Id);
		Listed.set_ip("127.0.0.1");
		Listed.set_port(Port);
		return Listed;
	};
	struct FRow
	{
		const char* What;
		std::vector<Noxa::ComponentDescriptor> Listed;
		/** The "Component added" lines in all, and how many of them the first reading brings (waited for). */
		int32 AddedLines;
		/** Each line expected exactly once. */
		std::vector<FString> Once;
	};
	std::vector<FRow> Rows(3);
	Rows[0] = {"50 components", {}, 50, {}};
	for (int Index = 0; Index < 50; ++Index)
	{
		Rows[0].Listed.push_back(Named("c" + std::to_string(Index), 100));
	}
	Rows[1] = {"one more component than are remembered", {}, RegistrationClient::MaxKnownComponents,
		{TEXT("Registration: Warning: 1 listed components are not remembered for later subscribers")}};
	for (int Index = 0; Index <= RegistrationClient::MaxKnownComponents; ++Index)
	{
		Rows[1].Listed.push_back(Named("c" + std::to_string(Index), 100));
	}
	// Named twice at two addresses: told once, by the entry that is remembered (the last).
	Rows[2] = {"one id named twice", {Named("twin", 100), Named("twin", 101)}, 1, {TEXT("Registration: Component added: twin at 127.0.0.1@101")}};
	for (const FRow& Row : Rows)
	{
		SCOPED_TRACE(Row.What);
		Log.Clear();
		FFakeRegistrationServer Server;
		for (const Noxa::ComponentDescriptor& Listed : Row.Listed)
		{
			Server.List(Listed);
		}
		// Register is refused, while every ListenToComponents call brings the whole list again.
		Server.SetTrouble(FTrouble{grpc::Status(grpc::StatusCode::UNAVAILABLE, "refused"), std::nullopt, false, true});
		const std::unique_ptr<RegistrationClient> Client = MakeClient(ConfiguredFor(Server));
		Client->Start();
		ASSERT_TRUE(WaitForLog(Log, TEXT("Registration: Component added: "), Row.AddedLines));
		ASSERT_TRUE(WaitForLog(Log, TEXT("Disconnected from WFN, trying to reconnect...")));
		const int32 LinesBefore = Log.Num();
		// More reconnections than 20 s of refusals bring.
		ASSERT_TRUE(DriveOutage(*Client, Server, 10));
		const int32 Lines = Log.Num() - LinesBefore;
		Client->Stop();
		for (int32 Index = LinesBefore; Index < LinesBefore + FMath::Min(Lines, 12); ++Index)
		{
			std::printf("[ registration ]   %s\n", TCHAR_TO_UTF8(*Log.GetLines()[Index].Message));
		}
		EXPECT_LE(Lines, 10);
		EXPECT_EQ(Log.CountContaining(TEXT("Registration: Component added: ")), Row.AddedLines) << "the same list read again";
		for (const FString& Line : Row.Once)
		{
			EXPECT_EQ(Log.CountContaining(*Line), 1) << TCHAR_TO_UTF8(*Line);
		}
	}
}

TEST_F(Registration, AComponentAddedAgainAsItIsIsNotLoggedAgain)
{
	FFakeRegistrationServer Server;
	FRecorder Added;
	const std::unique_ptr<RegistrationClient> Client = MakeClient(ConfiguredFor(Server));
	Client->OnComponentAdded.Subscribe(Added.Callback());
	Client->Start();
	ASSERT_TRUE(Server.WaitForOpenStreams(1, 1));
	Noxa::ComponentDescriptor Headset = Component("headset");
	Headset.set_id("headset");
	const auto AddedMessage = [](const Noxa::ComponentDescriptor& Descriptor) {
		Noxa::ComponentsChanged Changed;
		Changed.set_type(Noxa::ComponentAdded);
		*Changed.add_components() = Descriptor;
		return Changed;
	};
	// Added, added again as it is, then moved: subscribers hear each, the log the first and the change.
	Server.SendComponentsChanged(AddedMessage(Headset));
	Server.SendComponentsChanged(AddedMessage(Headset));
	Headset.set_port(Headset.port() + 1);
	Server.SendComponentsChanged(AddedMessage(Headset));
	ASSERT_TRUE(WaitForLog(Log, TEXT("Registration: Component added: headset"), 2));
	// Then named twice in one message, moved again by its second entry, ten times: told once, by the
	// entry that is remembered.
	Noxa::ComponentsChanged Twice = AddedMessage(Headset);
	Headset.set_port(Headset.port() + 1);
	*Twice.add_components() = Headset;
	for (int Message = 0; Message < 10; ++Message)
	{
		Server.SendComponentsChanged(Twice);
	}
	// The messages are handled in order: once this one is told, the ones before it have been.
	Noxa::ComponentDescriptor Marker = Component("marker");
	Marker.set_id("marker");
	Server.SendComponentsChanged(AddedMessage(Marker));
	ASSERT_TRUE(WaitForLog(Log, TEXT("Registration: Component added: marker")));
	Client->Stop();
	EXPECT_EQ(Added.Get().size(), 3u + 10u * 2u + 1u) << "subscribers hear every entry";
	EXPECT_EQ(Log.CountContaining(TEXT("Registration: Component added: headset")), 3);
	EXPECT_EQ(Log.CountContaining(*FString::Printf(TEXT("Registration: Component added: headset at 10.0.0.1@%d"), Headset.port())), 1);
	EXPECT_EQ(Client->GetKnownComponents()[0].port(), Headset.port());
}

TEST_F(Registration, AfterALongOutageTheWfnIsTriedAgainWithinTheLongestPause)
{
	FFakeRegistrationServer Server;
	Server.AnswerWith(grpc::Status(grpc::StatusCode::UNAVAILABLE, "under maintenance"));
	const std::unique_ptr<RegistrationClient> Client = MakeClient(ConfiguredFor(Server));
	Client->Start();
	// Doubled at every try with no bound, the pause after this many would last longer than a week.
	ASSERT_TRUE(DriveOutage(*Client, Server, 24));
	EXPECT_EQ(Client->GetReconnectPause(), LongestReconnectPause);
	// One more try, then the server answers, and nothing cuts the pause short.
	const int Calls = Server.GetRegisterStreams() + Server.GetListenStreams();
	const auto Until = FClock::now() + 30s;
	while (Server.GetRegisterStreams() + Server.GetListenStreams() == Calls && FClock::now() < Until)
	{
		std::this_thread::sleep_for(2ms);
	}
	Server.AnswerWith(grpc::Status::OK);
	EXPECT_TRUE(Server.WaitForOpenStreams(1, 1)) << "the server was not tried again";
	Client->Stop();
}

TEST_F(Registration, ASecondOutageIsToldAsTheFirstWas)
{
	const NoxaTest::FScopedSettleTime ShortSettle(RegistrationClient::LongestReconnectPause);
	FFakeRegistrationServer Server;
	Server.AnswerWith(grpc::Status(grpc::StatusCode::UNAVAILABLE, "first"));
	const std::unique_ptr<RegistrationClient> Client = MakeClient(ConfiguredFor(Server));
	Client->Start();
	ASSERT_TRUE(WaitForLog(Log, TEXT("Disconnected from WFN, trying to reconnect...")));
	Server.AnswerWith(grpc::Status::OK);
	Server.SetTrouble({std::nullopt, std::nullopt, false, true});
	Client->RetryNow();
	ASSERT_TRUE(WaitForLog(Log, TEXT("answers again.")));

	Server.AnswerWith(grpc::Status(grpc::StatusCode::UNAVAILABLE, "second"));
	ASSERT_TRUE(Server.Restart()); // ends the calls of the connection that answered
	EXPECT_TRUE(WaitForLog(Log, TEXT("Disconnected from WFN, trying to reconnect..."), 2)) << "the second outage is told too";
	Client->Stop();
}

TEST_F(Registration, StopReturnsPromptlyInEveryState)
{
	enum class EState
	{
		Discovering,
		SearchPause,
		Streaming,
		Reconnecting
	};
	struct FRow
	{
		const char* What;
		EState State;
		bool bByDestructor;
	};
	const FRow Rows[] = {
		{"Stop during an adapter's time-out", EState::Discovering, false},
		{"destructor during an adapter's time-out", EState::Discovering, true},
		{"Stop in the pause between discovery passes", EState::SearchPause, false},
		{"Stop with blocked streams", EState::Streaming, false},
		{"destructor with blocked streams", EState::Streaming, true},
		{"Stop while the server is away", EState::Reconnecting, false},
	};
	ASSERT_TRUE(FSocketTestHooks::SetLocalAdapterAddresses({TEXT("127.0.0.2")}));
	for (const FRow& Row : Rows)
	{
		SCOPED_TRACE(Row.What);
		Log.Clear();
		FFakeRegistrationServer Server;
		FDiscoveryResponder Silent("1501", {});
		FClientSettings Settings = Row.State == EState::Streaming || Row.State == EState::Reconnecting ? ConfiguredFor(Server) : FClientSettings();
		Settings.DiscoveryPort = Silent.GetPort();
		std::unique_ptr<RegistrationClient> Client = MakeClient(Settings);
		Client->Start();
		switch (Row.State)
		{
		case EState::Discovering:
			ASSERT_TRUE(Silent.WaitForDatagrams(1));
			break;
		case EState::SearchPause:
			ASSERT_TRUE(Silent.WaitForDatagrams(1));
			// Not an assertion: places the stop past the 250 ms time-out, inside the 1000 ms pause.
			std::this_thread::sleep_for(400ms);
			break;
		case EState::Streaming:
			ASSERT_TRUE(Server.WaitForOpenStreams(1, 1));
			break;
		case EState::Reconnecting:
			ASSERT_TRUE(Server.WaitForOpenStreams(1, 1));
			Server.Stop();
			ASSERT_TRUE(WaitForLog(Log, TEXT("Disconnected from WFN, trying to reconnect...")));
			break;
		}
		const auto Started = FClock::now();
		if (Row.bByDestructor)
		{
			Client.reset();
		}
		else
		{
			Client->Stop();
		}
		EXPECT_LT(FClock::now() - Started, PromptStop);
		EXPECT_EQ(Log.CountContaining(TEXT("Registration client stopped successfully!")), 1);
		if (Row.State == EState::Streaming)
		{
			EXPECT_EQ(Log.CountContaining(TEXT("Registration: Keep alive loop completed with Warning: ")), 1);
			EXPECT_EQ(Log.CountContaining(TEXT("Registration: Failed in ListenToComponentLoop. Warning: ")), 1);
		}
	}
}

// The host actor

TEST_F(Registration, TheHostActorAnnouncesItsBoundPortAndReplacesItsClientAtTheNextPlay)
{
	FFakeRegistrationServer Server;
	TWeakPtr<RegistrationClient> First;
	{
		FPlayHarness Play;
		ANoxaSDK* Host = Play.SpawnActor<ANoxaSDK>();
		Play.AddComponent<UAnchorServiceComponent>(Host);
		Play.AddComponent<UCameraServiceComponent>(Host);
		Play.AddComponent<UDrawServiceComponent>(Host);
		Play.AddComponent<UEngineServiceComponent>(Host);
		Play.AddComponent<UGameServiceComponent>(Host);
		Play.AddComponent<UHandSkeletonServiceComponent>(Host);
		Play.AddComponent<URenderServiceComponent>(Host);
		Host->WfnIPAddress = TEXT("127.0.0.1");
		Host->WfnRegistrationPort = FString::Printf(TEXT("%d"), Server.GetPort());
		Host->OverrideDeviceId = TEXT("host-device");
		Host->IsKTB = true;
		EXPECT_FALSE(Host->GetRegistration().IsValid());

		auto StartedPort = [this] { return NoxaTest::StartedServicesPort(Log); };

		Play.BeginPlay();
		First = Host->GetRegistration();
		ASSERT_TRUE(First.IsValid());
		ASSERT_TRUE(Server.WaitForLists(1)) << RegistrationLines();
		// Each call has a connection of its own, so the list says nothing of the other call. A stop
		// cancels a call whose connection is not up yet, and the server never sees that call: the next
		// play would then bring the second ListenToComponents call the server sees, not the third.
		ASSERT_TRUE(Server.WaitForStreams(1, 1)) << ServerCalls(Server) << RegistrationLines();
		const Noxa::ComponentDescriptor Announced = Server.GetLists()[0].components(0);
		EXPECT_EQ(Announced.port(), StartedPort());
		EXPECT_EQ(Announced.id(), "host-device");
		EXPECT_EQ(Announced.type(), Noxa::KTBComponent);

		// The end of play leaves the client running; the next play replaces (and so stops) it.
		Play.EndPlay();
		EXPECT_TRUE(First.IsValid());
		EXPECT_EQ(Log.CountContaining(TEXT("Registration client stopped successfully!")), 0);
		Play.BeginPlay();
		EXPECT_FALSE(First.IsValid());
		EXPECT_EQ(Log.CountContaining(TEXT("Registration client stopped successfully!")), 1);
		ASSERT_TRUE(Host->GetRegistration().IsValid());
		ASSERT_TRUE(Server.WaitForStreams(2, 2)) << ServerCalls(Server) << RegistrationLines();
		ASSERT_TRUE(Server.WaitForLists(2)) << ServerCalls(Server) << RegistrationLines();
		EXPECT_EQ(Server.GetLists()[1].components(0).port(), StartedPort());
	}
	// Tearing the level down deletes the actor, whose holder stops the client.
	EXPECT_EQ(Log.CountContaining(TEXT("Registration client stopped successfully!")), 2);
}
