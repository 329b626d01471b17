"""A small election written for this project, run when no file is named."""

from ._model import Election
from ._pabulib import parse_election

EXAMPLE = '''\
META
key;value
description;A small riverside neighbourhood (an example written for zuvenk)
country;Nowhere
unit;Riverside
instance;2026
num_projects;7
num_votes;12
budget;100000
vote_type;approval
rule;equal shares
PROJECTS
project_id;cost;name
R1;42000;"Footbridge over the mill stream"
R2;18000;Community orchard
R3;30000;"Library reading room; new shelves"
R4;9000;Bicycle racks at the school
R5;25000;Playground renovation
R6;12000;"Night bus stop shelter ""Owl"""
R7;60000;Riverside promenade lighting
VOTES
voter_id;vote
v01;R1,R2,R4
v02;R1,R3
v03;R2,R4,R6
v04;R5,R6
v05;R1,R7
v06;R3,R5
v07;R2,R4
v08;R7
v09;R1,R2,R3
v10;R5,R6,R4
v11;R7,R1
v12;R3,R6
'''


def example_election() -> Election:
    return parse_election(EXAMPLE, "built-in example")
