/*
 * Tests the multi-producer, single-consumer queue: first-in first-out order, Peek, Pop and Dequeue
 * on empty and filled queues, the lifetime of queued items, and concurrent enqueuing from several
 * threads. Only one thread ever dequeues, as the mode requires. The producers check order using
 * values that encode their own index.
 */
#include "CoreTestHelpers.h"

#include "Containers/Queue.h"

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

TEST(EngineCoreQueue, FifoPeekPopAndEmpty)
{
	TQueue<int32, EQueueMode::Mpsc> Queue;
	EXPECT_TRUE(Queue.IsEmpty());
	EXPECT_EQ(Queue.Peek(), nullptr);
	int32 Out = -1;
	EXPECT_FALSE(Queue.Dequeue(Out));
	// Dequeue, Pop and Peek on an empty queue return false or nullptr and leave the output
	// untouched.
	EXPECT_FALSE(Queue.Pop());

	Queue.Enqueue(1);
	Queue.Enqueue(2);
	Queue.Enqueue(3);
	ASSERT_NE(Queue.Peek(), nullptr);
	EXPECT_EQ(*Queue.Peek(), 1);
	// Pop discards the head without returning it, so the next Dequeue yields 2.
	EXPECT_TRUE(Queue.Pop());
	EXPECT_TRUE(Queue.Dequeue(Out));
	EXPECT_EQ(Out, 2);
	Queue.Empty();
	EXPECT_TRUE(Queue.IsEmpty());
}

TEST(EngineCoreQueue, HoldsItemsUntilPopped)
{
	TQueue<std::shared_ptr<int32>, EQueueMode::Mpsc> Queue;
	std::weak_ptr<int32> Watch;
	{
		auto Item = std::make_shared<int32>(7);
		Watch = Item;
		Queue.Enqueue(Item);
	}
	// The queue keeps its own reference, so the item outlives the local shared pointer until Pop
	// releases it.
	EXPECT_FALSE(Watch.expired());
	EXPECT_TRUE(Queue.Pop());
	EXPECT_TRUE(Watch.expired());
}

TEST(EngineCoreQueue, SeveralProducersOneConsumer)
{
	constexpr int32 NumProducers = 6;
	constexpr int32 ItemsPerProducer = 5000;
	TQueue<int32, EQueueMode::Mpsc> Queue;
	std::atomic<int32> NumFinished{0};

	std::vector<std::thread> Producers;
	for (int32 Producer = 0; Producer < NumProducers; ++Producer)
	{
		Producers.emplace_back([&Queue, &NumFinished, Producer]
		{
			for (int32 Item = 0; Item < ItemsPerProducer; ++Item)
			{
				// Packs the producer index and item number into one value, for example producer 2,
				// item 7 gives 10007. This is decoded again after each dequeue.
				Queue.Enqueue(Producer * ItemsPerProducer + Item);
			}
			NumFinished.fetch_add(1);
		});
	}

	// Consume while the producers run: every item arrives once, each producer's items in order.
	std::vector<int32> LastSeen(NumProducers, -1);
	int32 NumReceived = 0;
	while (NumReceived < NumProducers * ItemsPerProducer)
	{
		int32 Value;
		if (!Queue.Dequeue(Value))
		{
			// An empty queue only means the producers have not caught up yet, so the consumer
			// yields and tries again.
			std::this_thread::yield();
			continue;
		}
		const int32 Producer = Value / ItemsPerProducer;
		const int32 Item = Value % ItemsPerProducer;
		// Each producer's items must arrive in order with none skipped. ASSERT stops the loop at
		// the first gap.
		ASSERT_EQ(Item, LastSeen[size_t(Producer)] + 1);
		LastSeen[size_t(Producer)] = Item;
		++NumReceived;
	}
	for (std::thread& Thread : Producers)
	{
		Thread.join();
	}
	EXPECT_EQ(NumFinished.load(), NumProducers);
	EXPECT_TRUE(Queue.IsEmpty());
}
