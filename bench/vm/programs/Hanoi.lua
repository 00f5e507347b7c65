local moves, checksum = 0, 0
local function move(disks, from, to, via)
  if disks == 0 then return 0 end
  move(disks - 1, from, via, to)
  moves = moves + 1
  checksum = (checksum * 3 + from * 5 + to) % 1000003
  move(disks - 1, via, to, from)
  return disks
end
move(20, 1, 3, 2)
print("moves = " .. moves)
print("checksum = " .. checksum)
