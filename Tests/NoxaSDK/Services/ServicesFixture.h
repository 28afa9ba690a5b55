// A played world whose host actor serves the scene services on loopback; the test thread is the game thread.
#pragma once

#include "../Core/ServicesLog.h"
#include "LoopbackPorts.h"
#include "RawGrpcCall.h"
#include "ReadyChannel.h"

#include "NoxaUnrealSDK.h"
#include "Services/AnchorServiceComponent.h"
#include "Services/EngineServiceComponent.h"
#include "Services/HandSkeletonServiceComponent.h"

#include "Components/SceneComponent.h"
#include "Logging/LogCapture.h"
#include "Tests/PlayHarness.h"

#include <gtest/gtest.h>
#include <grpcpp/grpcpp.h>


#include <chrono>
#include <future>
#include <memory>
#include <type_traits>

namespace NoxaTest
{
	class FServicesTest : public testing::Test
	{
	protected:
		static constexpr float FrameSeconds = 1.0f / 60.0f;

		void SetUp() override
		{
			Host = Play.SpawnActor<ANoxaSDK>();
			HostRoot = Play.AddComponent<USceneComponent>(Host);
			Host->ServicesPort = PickFreePort();
			// A registration address nothing answers on: no discovery broadcast, only quiet retries.
			Host->WfnIPAddress = TEXT("127.0.0.1");
			Host->WfnRegistrationPort = FString::Printf(TEXT("%d"), PickFreePort());
			Service = Play.AddComponent<UAnchorServiceComponent>(Host);
			Service->IsAutoSyncCameraToAnchor = false;
			Engine = Play.AddComponent<UEngineServiceComponent>(Host);
			Hands = Play.AddComponent<UHandSkeletonServiceComponent>(Host);
			Play.BeginPlay();
			Play.Tick(FrameSeconds); // from now on the test thread is the game thread
			const int32 Port = StartedServicesPort(Log);
			ASSERT_GT(Port, 0);
			Channel = LoopbackChannel(Port);
			// The tests' first calls must not meet a first connect that failed (see WaitUntilReady).
			ASSERT_TRUE(WaitUntilReady(Channel)) << "the services on port " << Port << " never accepted a connection";
			Stub = Noxa::AnchorService::NewStub(Channel);
			EngineStub = Noxa::UnityService::NewStub(Channel);
			HandsStub = Noxa::HandSkeletonService::NewStub(Channel);
		}

		/** Runs Work on another thread while this one ticks the world until it is done. */
		template <typename FWork>
		auto WhileTicking(FWork&& Work) -> decltype(Work())
		{
			auto Answer = std::async(std::launch::async, std::forward<FWork>(Work));
			// Every call the work makes has its own deadline, so this loop ends.
			while (Answer.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready)
			{
				Play.Tick(FrameSeconds);
			}
			return Answer.get();
		}

		/** Calls a unary method of one of the services from another thread while this one ticks the world. */
		template <typename FStub, typename Request, typename Response>
		grpc::Status Call(grpc::Status (FStub::*Method)(grpc::ClientContext*, const Request&, Response*), const Request& InRequest, Response& OutResponse)
		{
			FStub* Target = nullptr;
			if constexpr (std::is_same_v<FStub, Noxa::AnchorService::Stub>)
			{
				Target = Stub.get();
			}
			else if constexpr (std::is_same_v<FStub, Noxa::UnityService::Stub>)
			{
				Target = EngineStub.get();
			}
			return WhileTicking([&] {
				grpc::ClientContext Context;
				Context.set_deadline(Deadline());
				return (Target->*Method)(&Context, InRequest, &OutResponse);
			});
		}

		template <typename FStub, typename Request>
		grpc::Status Call(grpc::Status (FStub::*Method)(grpc::ClientContext*, const Request&, Noxa::Empty*), const Request& InRequest)
		{
			Noxa::Empty Reply;
			return Call(Method, InRequest, Reply);
		}

		/** Creates an anchor over the wire at a position and rotation in the peers' axes and metres. */
		grpc::Status CreateAnchor(const std::string& Id, float X = 0, float Y = 0, float Z = 0, bool bVisible = true)
		{
			Noxa::CreateAnchorRequest Request;
			Request.set_anchorid(Id);
			Request.mutable_position()->set_x(X);
			Request.mutable_position()->set_y(Y);
			Request.mutable_position()->set_z(Z);
			Request.mutable_rotation()->set_w(1);
			Request.set_visible(bVisible);
			return Call(&Noxa::AnchorService::Stub::CreateAnchor, Request);
		}

		Noxa::AnchorIdsReply GetAnchorIds()
		{
			Noxa::AnchorIdsReply Reply;
			EXPECT_TRUE(Call(&Noxa::AnchorService::Stub::GetAnchorIds, Noxa::Empty(), Reply).ok());
			return Reply;
		}

		FScopedLogCapture Log;
		FPlayHarness Play;
		ANoxaSDK* Host = nullptr;
		USceneComponent* HostRoot = nullptr;
		UAnchorServiceComponent* Service = nullptr;
		UEngineServiceComponent* Engine = nullptr;
		UHandSkeletonServiceComponent* Hands = nullptr;
		std::shared_ptr<grpc::Channel> Channel;
		std::unique_ptr<Noxa::AnchorService::Stub> Stub;
		std::unique_ptr<Noxa::UnityService::Stub> EngineStub;
		std::unique_ptr<Noxa::HandSkeletonService::Stub> HandsStub;
	};
}
