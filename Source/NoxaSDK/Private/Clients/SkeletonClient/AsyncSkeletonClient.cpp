/*
 * Sends hand requests as asynchronous calls on one completion queue, whose results a reaper thread
 * started at construction collects. SendHands registers each call under the mutex before starting
 * it; the reaper unregisters and deletes each finished call. The destructor cancels whatever is in
 * flight, shuts the queue and joins the reaper.
 */
#include "Clients/SkeletonClient/AsyncSkeletonClient.h"

#include "Utilities/PeerChannel.h"

AsyncSkeletonClient::AsyncSkeletonClient(const std::string& target)
	: _handsStub(Noxa::SkeletonService::NewStub(CreatePeerChannel(target)))
{
	_reaperThread = std::thread(&AsyncSkeletonClient::ReaperLoop, this);
}

AsyncSkeletonClient::~AsyncSkeletonClient()
{
	{
		std::lock_guard<std::mutex> lock(_callsMutex);
		// Set under the lock SendHands takes, so no call can be added after the cancel loop below.
		_bClosing = true;
		for (FCall* call : _callsInFlight)
		{
			call->Context.TryCancel();
		}
	}
	// No call starts any more: the queue drains the cancelled ones and ends the reaper.
	_completionQueue.Shutdown();
	if (_reaperThread.joinable())
	{
		_reaperThread.join();
	}
}

bool AsyncSkeletonClient::SendHands(const Noxa::HandsInfoRequest& request)
{
	std::lock_guard<std::mutex> lock(_callsMutex);
	if (_bClosing || int32(_callsInFlight.size()) >= MaxCallsInFlight)
	{
		return false;
	}
	FCall* call = new FCall();
	call->Context.set_deadline(std::chrono::system_clock::now() + CallDeadline);
	// Registered before the call starts, so the reaper always finds it.
	_callsInFlight.insert(call);
	call->Reader = _handsStub->PrepareAsyncSendHands(&call->Context, request, &_completionQueue);
	call->Reader->StartCall();
	// The call itself is the tag, so the reaper can find and free it.
	call->Reader->Finish(&call->Response, &call->Status, call);
	return true;
}

void AsyncSkeletonClient::ReaperLoop()
{
	void* tag = nullptr;
	bool bOk = false;
	while (_completionQueue.Next(&tag, &bOk))
	{
		FCall* call = static_cast<FCall*>(tag);
		{
			std::lock_guard<std::mutex> lock(_callsMutex);
			// Erased before deletion, so the destructor never cancels a freed call.
			_callsInFlight.erase(call);
		}
		_lastStatus = call->Status;
		delete call;
	}
}
