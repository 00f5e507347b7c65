local hits, misses, checksum = 0, 0, 0
local keys, values = {}, {}
local size = 16384
for round = 0, 5 do
  for i = 1, size do
    keys[i] = 0
    values[i] = 0
  end
  for i = 1, 10000 do
    local key = (i * 7919 + round) % 1000003 + 1
    local slot = key * 31 % size
    while keys[slot + 1] ~= 0 and keys[slot + 1] ~= key do slot = (slot + 1) % size end
    keys[slot + 1] = key
    values[slot + 1] = values[slot + 1] + i
  end
  for i = 1, 20000 do
    local key = (i * 7919 + round) % 1000003 + 1
    local slot = key * 31 % size
    while keys[slot + 1] ~= 0 and keys[slot + 1] ~= key do slot = (slot + 1) % size end
    if keys[slot + 1] == key then
      hits = hits + 1
      checksum = (checksum + values[slot + 1] // 3) % 1000000
    else
      misses = misses + 1
    end
  end
end
print("hits = " .. hits)
print("misses = " .. misses)
print("checksum = " .. checksum)
