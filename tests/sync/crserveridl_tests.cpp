// The server's types go on the wire in the declared member order: the CDR
// bytes of a field descriptor and of a record-count request, written in
// the workstation's (little-endian) byte order.
#include <gtest/gtest.h>
#include <omniORB4/CORBA.h>

#include <vector>

#include "crserver.hh"
#include "sync/net/sr_orbmn.h"

namespace {

template <class T>
std::vector<unsigned char> Cdr(const T& value) {
  TORBManager().InitORB();  // marshalling needs the process's ORB
  cdrMemoryStream s;
  value >>= s;
  auto* p = static_cast<const unsigned char*>(s.bufPtr());
  return std::vector<unsigned char>(p, p + s.bufSize());
}

TEST(CrServerIdl, MembersGoInDeclaredOrder) {
  CRServer::FieldAttr a;
  a.FieldName = CORBA::string_dup("AB");
  a.DataType = 3;
  a.DataSize = 4;
  a.Key = true;
  auto attr = Cdr(a);
  ASSERT_EQ(attr.size(), 13u);
  attr[7] = 0;  // padding
  EXPECT_EQ(attr, (std::vector<unsigned char>{3, 0, 0, 0, 'A', 'B', 0, 0, 3, 0, 4, 0, 1}));

  // An empty field list is its count alone; an empty any its null type code.
  CRServer::RecordsCountPDTableObject r;
  r.UserID = CORBA::string_dup("7");
  r.SessionID = CORBA::string_dup("");
  r.TableName = CORBA::string_dup("T");
  r.Year = 2024;
  r.RecCount = 0;
  auto bytes = Cdr(r);
  ASSERT_EQ(bytes.size(), 36u);
  for (int pad : {10, 11, 17, 18, 19}) bytes[pad] = 0;  // alignment padding holds anything
  EXPECT_EQ(bytes, (std::vector<unsigned char>{0, 0, 0, 0,                     // Fields
                                                2, 0, 0, 0, '7', 0, 0, 0,       // UserID, padding
                                                1, 0, 0, 0, 0, 0, 0, 0,         // SessionID, padding
                                                2, 0, 0, 0, 'T', 0,             // TableName
                                                0xE8, 0x07,                     // Year
                                                0, 0, 0, 0,                     // RecCount
                                                0, 0, 0, 0}));                  // Params
}

// ConstValues always goes as its 16 any values, even empty.
TEST(CrServerIdl, ConstValuesAreSixteenAnys) {
  CRServer::LoadGlsTableObject o;
  o.UserID = CORBA::string_dup("");
  o.SessionID = CORBA::string_dup("");
  o.TableName = CORBA::string_dup("");
  o.RecCount = 0;
  // Fields 4 + three empty strings 3 x 5 + padding 1 + RecCount 4 + 16 anys
  // of 4 + Records 4 + Params 4.
  auto bytes = Cdr(o);
  EXPECT_EQ(bytes.size(), 4u + 5 + 3 + 5 + 3 + 5 + 3 + 4 + 16 * 4 + 4 + 4);
}

}  // namespace
