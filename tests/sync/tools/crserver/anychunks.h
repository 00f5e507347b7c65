// The chunks of a `Records` member over the ORB: each chunk an any holding
// an octet sequence; the chunks this side writes carry the anonymous
// sequence-of-octet type code. The test server and its tests share it.
#pragma once

#include <omniORB4/CORBA.h>

#include <cstring>
#include <span>

#include "crserver.hh"
#include "platform/rtl/exceptions.h"
#include "sync/net/recpacket.h"

class TAnyChunks : public TPacketChunks {
 public:
  // octets: the anonymous sequence type code (made once per ORB).
  TAnyChunks(CRServer::AnyRecords& records, CORBA::TypeCode_ptr octets) : r_(records), tc_(octets) {}
  std::size_t Count() const override { return r_.length(); }
  std::span<const std::uint8_t> Chunk(std::size_t index) const override {
    const CORBA::OctetSeq* seq = nullptr;
    if (!(r_[static_cast<CORBA::ULong>(index)] >>= seq) || !seq)
      throw Exception("Record packet corrupted: a chunk is not an octet sequence");
    return {seq->get_buffer(), seq->length()};
  }
  void Append(const std::uint8_t* data, std::size_t size) override {
    CORBA::ULong k = r_.length();
    r_.length(k + 1);
    auto n = static_cast<CORBA::ULong>(size);
    CORBA::Octet* buf = CORBA::OctetSeq::allocbuf(n);
    std::memcpy(buf, data, size);
    r_[k] <<= new CORBA::OctetSeq(n, n, buf, true);
    if (!CORBA::is_nil(tc_)) r_[k].type(tc_);
  }
  void Clear() override { r_.length(0); }

 private:
  CRServer::AnyRecords& r_;
  CORBA::TypeCode_ptr tc_;
};
