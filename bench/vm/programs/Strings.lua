local total = 0
for i = 0, 199999 do
  local s = "item" .. i .. "m"
  local u = s:upper()
  total = total + (u:find("M", 1, true) or 0) + #u
  local part = u:sub(2, 4)
  if part == "TEM" then total = total + 1 end
end
io.write("result = ", total, "\n")
